// Errors as values: every fallible step of the rewriter returns a Result.
//
//   Result<FileContents> input = ReadWholeFile(path);
//   if (!input.ok()) return input.error();   // an Error converts back into any Result
//   Use(input.value().bytes);
//
// The error's text is complete where it is made ("open x: no such file or
// directory"); callers only add the prefix of the step that failed.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace regprune {

/// A failure, described by the text a user is shown.
struct Error {
  std::string text;
};

/// Either a value of T or an Error.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace regprune
