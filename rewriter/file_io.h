// The rewriter's contact with the file system.
//
// Error texts follow one form: the operation, the path as given, and the
// system's reason in lower case, e.g. "open in.cu: no such file or directory".
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <variant>

#include "result.h"

namespace regprune {

/// Which file a path named when it was opened.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// A whole file's bytes and the file they came from.
struct FileContents {
  std::string bytes;
  FileIdentity identity;
};

/// Reads the whole file at `path` as raw bytes. A file too large to hold is
/// a read error ("read PATH: cannot allocate memory").
Result<FileContents> ReadWholeFile(const std::string& path);

/// Writes `bytes` to `path`, creating it with mode 0777 (less the umask) or
/// truncating it. When `path` names the file `source` (the input, read
/// before), the file is replaced instead by a complete new one (see
/// replacement_file.h), so a failed write never loses the source.
Result<std::monostate> WriteOutputFile(const std::string& path, std::string_view bytes,
                                       const FileIdentity& source);

/// Writes all of `bytes` to `fd`; 0 or the errno of the first failure.
int WriteAll(int fd, std::string_view bytes);

/// "open PATH: reason" for the errno value `error_number`.
std::string FileErrorText(std::string_view operation, std::string_view path, int error_number);

}  // namespace regprune
