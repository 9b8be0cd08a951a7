#include "real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "file_errors.h"
#include "file_io.h"
#include "file_place.h"
#include "replacement_file.h"

namespace files {
namespace {

// A directory a walk read, held open (O_RDONLY) while entries found in it
// are out, so each is opened from it in one call.
class KeptDirectory : public OpenedDirectory {
 public:
  KeptDirectory(common::FileDescriptor fd, std::shared_ptr<std::atomic<int>> open_count)
      : fd_(std::move(fd)), open_count_(std::move(open_count)) {}
  ~KeptDirectory() override { open_count_->fetch_sub(1, std::memory_order_relaxed); }
  int fd() const { return fd_.get(); }

 private:
  common::FileDescriptor fd_;
  std::shared_ptr<std::atomic<int>> open_count_;
};

// The directory the walk kept for `below`'s last name, or -1.
int ParentKept(const PathBelow& below) {
  const auto* kept = dynamic_cast<const KeptDirectory*>(below.parent.get());
  return kept ? kept->fd() : -1;
}

std::string LastName(const std::string& inside) { return inside.substr(inside.rfind('/') + 1); }

EntryKind KindOf(int directory, const char* name, unsigned char type, bool& vanished) {
  // Where the directory does not say, the entry itself does; one that
  // vanished meanwhile is left out.
  if (type == DT_UNKNOWN) {
    struct stat status;
    if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      vanished = true;
      return EntryKind::kOther;
    }
    if (S_ISDIR(status.st_mode)) return EntryKind::kDirectory;
    if (S_ISREG(status.st_mode)) return EntryKind::kRegularFile;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode) ||
        S_ISBLK(status.st_mode)) {
      return EntryKind::kSpecial;
    }
    return EntryKind::kOther;
  }
  switch (type) {
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_REG:
      return EntryKind::kRegularFile;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
      return EntryKind::kSpecial;
    default:
      return EntryKind::kOther;
  }
}

// The entries of the open directory `fd`, read with getdents64 so that the
// descriptor stays the caller's; 0 or an errno.
int ListOpened(int fd, std::vector<DirectoryEntry>& entries) {
  alignas(dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool vanished = false;
      const EntryKind kind = KindOf(fd, entry->d_name, entry->d_type, vanished);
      if (!vanished) entries.push_back({std::string(name), kind});
    }
  }
}

// Opens the directory `name` of `parent` for reading, no link followed: -1
// with errno, ELOOP for a link (which O_DIRECTORY turns into ENOTDIR).
int OpenSubdirectory(int parent, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 || errno != ENOTDIR) return fd;
  struct stat info;
  errno = ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)
              ? ELOOP
              : ENOTDIR;
  return -1;
}

}  // namespace

int RealFileSystem::DirectoriesToKeepOpen() {
  // A quarter of the limit, so the files opened, the temporary files of
  // --write and the threads' own needs always have room.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
  return static_cast<int>(std::min<rlim_t>(256, limit.rlim_cur / 4));
}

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
  if (const int parent = ParentKept(below); parent >= 0) {
    return ReadWholeFileIn(parent, LastName(below.inside), path, fifos_);
  }
  return ReadWholeFileBelow(below, path, fifos_, OpenedRoot(below.root));
}

Result<Done> RealFileSystem::ReplaceFileContentsBelow(const PathBelow& below,
                                                      const std::string& path,
                                                      std::string_view bytes) {
  if (const int parent = ParentKept(below); parent >= 0) {
    // A copy for the place: the walk's own stays open for its other files.
    FilePlace place{common::FileDescriptor(::fcntl(parent, F_DUPFD_CLOEXEC, 0)),
                    LastName(below.inside), FileIdentity{}};
    if (!place.directory.valid()) return Error{FileErrorText("open", path, errno)};
    return ReplaceFileContentsAt(place, path, bytes);
  }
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
  common::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Error{FileErrorText("open", path, errno)};
  std::vector<DirectoryEntry> entries;
  if (int e = ListOpened(fd.get(), entries)) return Error{FileErrorText("read", path, e)};
  return entries;
}

Result<DirectoryListing> RealFileSystem::ReadDirectoryBelow(const PathBelow& below,
                                                            const std::string& path) {
  common::FileDescriptor fd;
  if (below.inside.empty()) {
    // The root is taken as named, through a link too.
    fd = common::FileDescriptor(::open(below.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  } else if (const int parent = ParentKept(below); parent >= 0) {
    fd = common::FileDescriptor(OpenSubdirectory(parent, LastName(below.inside)));
  } else {
    FilePlace place;
    if (int e = LocateBelow(below, place, OpenedRoot(below.root))) {
      return Error{BelowErrorText("open", path, e)};
    }
    fd = common::FileDescriptor(OpenSubdirectory(place.directory.get(), place.name));
  }
  if (!fd.valid()) {
    return Error{BelowErrorText("open", path,
                                errno == ELOOP && !below.inside.empty() ? kLinkBelowRoot : errno)};
  }
  DirectoryListing listing;
  if (int e = ListOpened(fd.get(), listing.entries)) return Error{FileErrorText("read", path, e)};
  if (directories_open_->fetch_add(1, std::memory_order_relaxed) < directories_kept_at_most_) {
    listing.opened = std::make_shared<KeptDirectory>(std::move(fd), directories_open_);
  } else {
    directories_open_->fetch_sub(1, std::memory_order_relaxed);
  }
  return listing;
}

}  // namespace files
