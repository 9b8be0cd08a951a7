// Errors as values in the rewriter: the file layer's Error and Result
// (error_value.h), so that a failure of a file step travels up unchanged.
//
//   Result<FileContents> input = ReadWholeFile(path);
//   if (!input.ok()) return input.error();   // an Error converts back into any Result
//   Use(input.value().bytes);
//
// The error's text is complete where it is made ("open x: no such file or
// directory"); callers only add the prefix of the step that failed. A rule
// file's error also carries the line its text names.
#pragma once

#include "error_value.h"

namespace regprune {

using files::Done;
using files::Error;
using files::Result;

}  // namespace regprune
