/*
 * Connects the FileSystem interface to the real disk. Reads go to ReadWholeFile; an output is
 * replaced through a temporary only when it is the input itself, and identities are device and
 * inode numbers.
 */
#include "real_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "replacement_file.h"

namespace regprune {

Result<FileContents> RealFileSystem::ReadFile(const std::string& path) {
  return ReadWholeFile(path);
}

Result<std::monostate> RealFileSystem::WriteOutputFile(const std::string& path,
                                                       std::string_view bytes,
                                                       const SourceFile& source) {
  // Only a regular file is replaced; anything else (a new name, a FIFO, a
  // device) is written as open() finds it.
  FilePlace place;
  struct stat output;
  // Replacement also needs that regular file to be the source, by device and inode or by directory
  // entry; a different regular file is truncated and written.
  if (LocateFile(path, place) == 0 &&
      ::fstatat(place.directory.get(), place.name.c_str(), &output, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(output.st_mode) &&
      (FileIdentity{output.st_dev, output.st_ino} == source.file ||
       (source.entry && *source.entry == place.Entry()))) {
    return ReplaceFileContentsAt(place, path, bytes);
  }
  return WriteFileByTruncating(path, bytes);
}

Result<std::monostate> RealFileSystem::ReplaceFileContents(const std::string& path,
                                                           std::string_view bytes) {
  // Qualified, since the bare name here would find this member and call itself.
  return regprune::ReplaceFileContents(path, bytes);
}

std::optional<FileIdentity> RealFileSystem::Identify(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, so this is the identity of the file the path leads to; a failed
  // stat gives none.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

}  // namespace regprune
