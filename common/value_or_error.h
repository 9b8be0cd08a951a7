// Errors as values, for the rewriter and portico-check alike: every
// fallible step returns either its value or an error. Each side has its own
// error type E (the text a user is shown, and what a caller must tell apart)
// and names ValueOrError<T, E> its Result<T>.
//
//   Result<FileContents> input = ReadWholeFile(path);
//   if (!input.ok()) return input.error();   // an E converts into any Result
//   Use(input.value().bytes);
#pragma once

#include <utility>
#include <variant>

namespace common {

/// Either a value of T or an error E.
template <typename T, typename E>
class ValueOrError {
 public:
  ValueOrError(T value) : state_(std::move(value)) {}
  ValueOrError(E error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

/// The value of a step that succeeds with nothing to give: ValueOrError<Done, E>.
///
///   if (Result<Done> written = Write(bytes); !written.ok()) return written.error();
///   ...
///   return Done{};
using Done = std::monostate;

}  // namespace common
