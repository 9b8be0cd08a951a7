// Errors as values: every fallible step of the rewriter returns a Result.
//
//   Result<FileContents> input = ReadWholeFile(path);
//   if (!input.ok()) return input.error();   // an Error converts back into any Result
//   Use(input.value().bytes);
//
// The error's text is complete where it is made ("open x: no such file or
// directory"); callers only add the prefix of the step that failed.
#pragma once

#include <cstdint>
#include <string>

#include "value_or_error.h"

namespace regprune {

/// A failure, described by the text a user is shown.
struct Error {
  std::string text;
  /// The rule file's line the text names ("yaml: line N: ..."); 0 for none.
  std::uint32_t line = 0;
};

using common::Done;

/// Either a value of T or an Error.
template <typename T>
using Result = common::ValueOrError<T, Error>;

}  // namespace regprune
