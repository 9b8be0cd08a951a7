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

#include "value_or_error.h"

namespace portico::check {

/// A failure, described by the text a user is shown.
struct Error {
  std::string text;
  /// The file does not exist: a library search goes on to its next candidate.
  bool not_found = false;
  /// Not even the folder exists: no other name in it need be tried.
  bool folder_missing = false;
};

using common::Done;

/// Either a value of T or an Error.
template <typename T>
using Result = common::ValueOrError<T, Error>;

}  // namespace portico::check
