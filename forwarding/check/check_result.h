// Errors as values for portico-check: the file layer's Error and Result
// (error_value.h), which both programs build on.
//
//   Result<ElfObject> object = ReadElfObject(image);
//   if (!object.ok()) return object.error();   // an Error converts into any Result
//   Use(object.value());
//
// The text is complete where the error is made ("not an ELF file"); the
// caller that knows the file name puts it in front. A library search reads
// not_found and folder_missing to decide whether to try its next candidate.
#pragma once

#include "error_value.h"

namespace portico::check {

using files::Done;
using files::Error;
using files::Result;

}  // namespace portico::check
