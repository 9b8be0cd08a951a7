// Reading a whole file, and writing one that is no input, on the real file
// system.
//
// Error texts follow file_errors.h: the operation, the path as given, and the
// system's reason in lower case, e.g. "open in.cu: no such file or directory".
#pragma once

#include <string>
#include <string_view>

#include "file_system_values.h"
#include "error_value.h"

namespace files {

/// Whether reading a FIFO waits for a writer to open it, as cat does, or
/// reads one that has none as empty, so that no run hangs on it for good.
enum class FifoReading { kWaitForAWriter, kNoWaiting };

/// Reads the whole file at `path` as raw bytes. A file too large to hold is
/// a read error ("read PATH: cannot allocate memory"). The path is opened as
/// cat opens it, so /dev/stdin and /dev/fd/N read what they stand for; a
/// FIFO as `fifos` says. The file is opened through the entry
/// `path` leads to, found first, so that the entry is known for what was
/// read, whatever is renamed over it later.
Result<FileContents> ReadWholeFile(const std::string& path,
                                   FifoReading fifos = FifoReading::kWaitForAWriter);

/// The same for the file a walk found at `below`, no symbolic link below its
/// root followed ("open PATH: a symbolic link below the path named, ...").
/// `opened_root`, where given, is `below.root` opened before (O_PATH). The
/// entry read is not told.
Result<FileContents> ReadWholeFileBelow(const PathBelow& below, const std::string& path,
                                        FifoReading fifos = FifoReading::kWaitForAWriter,
                                        int opened_root = -1);

/// The same for the entry `name` of the open directory `directory`, opened
/// with O_NOFOLLOW (a link there is "a symbolic link below the path named"):
/// one open and one fstat, for a file a walk found in a directory it holds.
Result<FileContents> ReadWholeFileIn(int directory, const std::string& name,
                                     const std::string& path,
                                     FifoReading fifos = FifoReading::kWaitForAWriter);

/// Writes `bytes` to `path`, creating it with mode 0777 (less the umask) or
/// truncating it. Only for a file that is not the input: whether it is, is
/// decided above this layer (see RealFileSystem::WriteOutputFile).
Result<Done> WriteFileByTruncating(const std::string& path, std::string_view bytes);

}  // namespace files
