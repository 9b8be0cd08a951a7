// portico-check's seam to the file system. Objects are read with pread as
// libelf needs their parts, never mapped: a file truncated under a mapping
// would end the process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "check_result.h"
#include "dependency_walk.h"
#include "elf_object.h"
#include "file_system.h"
#include "git_files.h"
#include "library_search.h"

namespace portico::check {

/// Reads path as an ELF object, with its file identity set. Fails for a
/// missing, unreadable or non-regular file, and for one that changed while it
/// was read. The error's text names the file: "open PATH: no such file or
/// directory", as the file layer words it, or "PATH: not an ELF file".
Result<ElfObject> ReadObjectFile(const std::string& path);

/// The whole of a regular file of at most max_size bytes; errors as
/// ReadObjectFile's.
Result<std::string> ReadSmallFile(const std::string& path, uint64_t max_size);

/// The path with symbolic links and relative parts resolved, or the path as
/// given when that fails.
std::string RealPath(const std::string& path);

/// The dynamic linker's cache of library paths.
inline constexpr char kLinkerCachePath[] = "/etc/ld.so.cache";

/// What portico-check reads of the machine it runs on; tests put their own
/// in its place.
struct CheckSystem {
  ObjectReader read_object;
  /// The bytes of kLinkerCachePath; an error with not_found when there is none.
  std::function<Result<std::string>()> read_linker_cache;
  std::function<std::string(const std::string& path)> real_path;
  /// What the linker makes of $LIB and $PLATFORM here.
  TokenValues tokens;
  /// Where --source reads source trees.
  std::shared_ptr<files::FileSystem> source_files = nullptr;
  /// What git takes from the source trees; none walks every file.
  std::shared_ptr<files::GitFiles> source_git = nullptr;
};

/// The real file system and this machine's linker.
CheckSystem RealCheckSystem();

}  // namespace portico::check
