// Errors as values, for the file layer and for both programs built on it:
// every fallible step returns a Result, either its value or an Error.
//
//   files::Result<FileContents> input = files.ReadFile(path);
//   if (!input.ok()) return input.error();   // an Error converts into any Result
//   Use(input.value().bytes);
//
// The text is complete where the error is made ("open x: no such file or
// directory", "yaml: line 3: ..."); callers only add the prefix of the step
// that failed. The other fields say what a caller must tell apart.
#pragma once

#include <cstdint>
#include <string>

#include "value_or_error.h"

namespace files {

/// A failure, described by the text a user is shown.
struct Error {
  std::string text;
  /// The file does not exist: a search goes on to its next candidate.
  bool not_found = false;
  /// Not even the folder exists: no other name in it need be tried.
  bool folder_missing = false;
  /// The line of the read file that the text names ("yaml: line N: ..."); 0 for none.
  std::uint32_t line = 0;
};

using common::Done;

/// Either a value of T or an Error.
template <typename T>
using Result = common::ValueOrError<T, Error>;

}  // namespace files
