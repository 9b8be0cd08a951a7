// portico-check's seam to the file system. Objects are read with pread as
// libelf needs their parts, never mapped: a file truncated under a mapping
// would end the process.
#pragma once

#include <cstdint>
#include <string>

#include "check_result.h"
#include "elf_object.h"

namespace portico_check {

/// Reads path as an ELF object, with its file identity set. Fails for a
/// missing, unreadable or non-regular file, and for one that changed while it
/// was read. The error's text does not name the file.
Result<ElfObject> ReadObjectFile(const std::string& path);

/// The whole of a regular file of at most max_size bytes.
Result<std::string> ReadSmallFile(const std::string& path, uint64_t max_size);

/// The path with symbolic links and relative parts resolved, or the path as
/// given when that fails.
std::string RealPath(const std::string& path);

}  // namespace portico_check
