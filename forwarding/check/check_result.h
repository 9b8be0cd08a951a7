// Errors as values for portico-check: the file layer's Error and Result
// (error_value.h), which both programs build on.
//
//   Result<ElfObject> object = ReadElfObject(image);
//   if (!object.ok()) return object.error();   // an Error converts into any Result
//   Use(object.value());
//
// The ELF reader does not know the file it reads: its texts ("not an ELF
// file") get the file name put in front by the file reader (file_access.h),
// so that every text a reader of objects gives names its file, as the file
// layer's do ("open PATH: no such file or directory"). A library search
// reads not_found and folder_missing to decide whether to try its next
// candidate.
#pragma once

#include "error_value.h"

namespace portico::check {

using files::Done;
using files::Error;
using files::Result;

}  // namespace portico::check
