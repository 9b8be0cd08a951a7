// Errors as values for portico-check: every fallible step returns a Result.
//
//   Result<ElfObject> object = ReadElfObject(image);
//   if (!object.ok()) return object.error();   // an Error converts into any Result
//   Use(object.value());
//
// The text is complete where the error is made ("not an ELF file"); the
// caller that knows the file name puts it in front.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace portico_check {

/// A failure, described by the text a user is shown.
struct Error {
  std::string text;
  /// The file does not exist: a library search goes on to its next candidate.
  bool not_found = false;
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

}  // namespace portico_check
