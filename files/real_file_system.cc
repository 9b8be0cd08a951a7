#include "real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "file_errors.h"
#include "file_io.h"
#include "replacement_file.h"

namespace files {
namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

}  // namespace

Result<FileContents> RealFileSystem::ReadFile(const std::string& path) {
  return ReadWholeFile(path, fifos_);
}

Result<Done> RealFileSystem::WriteOutputFile(const std::string& path, std::string_view bytes,
                                             const SourceFile& source) {
  // Only a regular file is replaced; anything else (a new name, a FIFO, a
  // device) is written as open() finds it.
  FilePlace place;
  struct stat output;
  if (LocateFile(path, place) == 0 &&
      ::fstatat(place.directory.get(), place.name.c_str(), &output, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(output.st_mode) &&
      (FileIdentity{output.st_dev, output.st_ino} == source.file ||
       (source.entry && *source.entry == place.Entry()))) {
    return ReplaceFileContentsAt(place, path, bytes);
  }
  return WriteFileByTruncating(path, bytes);
}

Result<Done> RealFileSystem::ReplaceFileContents(const std::string& path, std::string_view bytes) {
  return files::ReplaceFileContents(path, bytes);
}

int RealFileSystem::OpenedRoot(const std::string& root) {
  const std::lock_guard lock(*roots_mutex_);
  auto found = roots_.find(root);
  if (found == roots_.end()) {
    // One that cannot be opened is tried again by each file, which then
    // says why.
    common::FileDescriptor opened(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!opened.valid()) return -1;
    found = roots_.emplace(root, std::move(opened)).first;
  }
  return found->second.get();
}

Result<FileContents> RealFileSystem::ReadFileBelow(const PathBelow& below,
                                                  const std::string& path) {
  return ReadWholeFileBelow(below, path, fifos_, OpenedRoot(below.root));
}

Result<Done> RealFileSystem::ReplaceFileContentsBelow(const PathBelow& below,
                                                      const std::string& path,
                                                      std::string_view bytes) {
  return files::ReplaceFileContentsBelow(below, path, bytes, OpenedRoot(below.root));
}

std::optional<FileIdentity> RealFileSystem::Identify(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<EntryIdentity> RealFileSystem::IdentifyEntry(const std::string& path) {
  FilePlace place;
  if (LocateFile(path, place) != 0) return std::nullopt;
  return place.Entry();
}

bool RealFileSystem::IsDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> RealFileSystem::SymbolicLinkTarget(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  // The size lstat gives may be 0 (as in /proc) or stale: grow until it fits.
  std::string target(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

Result<std::vector<DirectoryEntry>> RealFileSystem::ReadDirectory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error{FileErrorText("open", path, errno)};
  Directory directory(::fdopendir(fd));  // which owns fd once it is made
  if (!directory) {
    const int error = errno;
    ::close(fd);
    return Error{FileErrorText("open", path, error)};
  }
  const int dir_fd = ::dirfd(directory.get());
  std::vector<DirectoryEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) {
      if (errno != 0) return Error{FileErrorText("read", path, errno)};
      return entries;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    // Where the directory does not say, the entry itself does; one that
    // vanished meanwhile is left out.
    if (type == DT_UNKNOWN) {
      struct stat status;
      if (::fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(status.st_mode)    ? DT_DIR
             : S_ISREG(status.st_mode)  ? DT_REG
             : S_ISLNK(status.st_mode)  ? DT_LNK
             : S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ||
                     S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)
                 ? DT_FIFO  // special, whichever kind
                 : DT_UNKNOWN;
    }
    const EntryKind kind = type == DT_DIR   ? EntryKind::kDirectory
                           : type == DT_REG ? EntryKind::kRegularFile
                           : type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK
                               ? EntryKind::kSpecial
                               : EntryKind::kOther;
    entries.push_back({std::string(name), kind});
  }
}

}  // namespace files
