// The rewriter's contact with the file system.
//
// Error texts follow one form: the operation, the path as given, and the
// system's reason in lower case, e.g. "open in.cu: no such file or directory".
#pragma once

#include <string>
#include <string_view>
#include <optional>
#include <variant>

#include "file_place.h"
#include "result.h"

namespace regprune {

/// The file a run read its input from: the file itself, and the directory
/// entry it was opened through (none where that could not be told).
struct SourceFile {
  FileIdentity file;
  std::optional<EntryIdentity> entry;
};

/// A whole file's bytes and the file they came from.
struct FileContents {
  std::string bytes;
  SourceFile source;
};

/// Reads the whole file at `path` as raw bytes. A file too large to hold is
/// a read error ("read PATH: cannot allocate memory"). The file is opened
/// through the entry `path` leads to, found first, so that the entry is
/// known for what was read, whatever is renamed over it later.
Result<FileContents> ReadWholeFile(const std::string& path);

/// Writes `bytes` to `path`, creating it with mode 0777 (less the umask) or
/// truncating it. When `path` names `source`, the same file or the same
/// entry (whatever file an editor or another run has renamed over it since),
/// that entry is replaced instead
/// by a complete new file (see replacement_file.h): an input is never
/// truncated, so a failed write, or another run reading it meanwhile, never
/// sees it partly written.
Result<std::monostate> WriteOutputFile(const std::string& path, std::string_view bytes,
                                       const SourceFile& source);

/// Writes all of `bytes` to `fd`; 0 or the errno of the first failure.
int WriteAll(int fd, std::string_view bytes);

/// "open PATH: reason" for the errno value `error_number`.
std::string FileErrorText(std::string_view operation, std::string_view path, int error_number);

}  // namespace regprune
