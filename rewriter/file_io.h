// The rewriter's only contact with the file system.
//
// Error texts follow one form: the operation, the path as given, and the
// system's reason in lower case, e.g. "open in.cu: no such file or directory".
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace regprune {

/// Reads the whole file at `path` as raw bytes.
Result<std::string> ReadWholeFile(const std::string& path);

/// Writes `bytes` to `path`, creating it with mode 0777 (less the umask) or
/// truncating it. When `path` is the file `source_path` was read from, the
/// bytes go to a temporary file that replaces the original only once complete,
/// so a failed write never loses the source.
Result<std::monostate> WriteOutputFile(const std::string& path, std::string_view bytes,
                                       const std::string& source_path);

/// "open PATH: reason" for the errno value `error_number`.
std::string FileErrorText(std::string_view operation, std::string_view path, int error_number);

}  // namespace regprune
