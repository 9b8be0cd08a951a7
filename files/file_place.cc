#include "file_place.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "file_errors.h"

namespace files {
namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMaxSymbolicLinks = 40;

}  // namespace

int LocateFile(const std::string& path, FilePlace& place) {
  std::string current = path;
  common::FileDescriptor base;  // the directory `current` is relative to
  for (int links = 0; links <= kMaxSymbolicLinks; ++links) {
    const size_t slash = current.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : current.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    common::FileDescriptor directory(::openat(base.valid() ? base.get() : AT_FDCWD, parent.c_str(),
                                      O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return errno;
    struct stat info;
    // A name that cannot be looked at (missing, or in a directory that may
    // not be searched) ends the walk too: whoever opens it next is told why.
    if (::fstatat(directory.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(info.st_mode)) {
      struct stat directory_info;
      if (::fstat(directory.get(), &directory_info) != 0) return errno;
      place = FilePlace{std::move(directory), name,
                        FileIdentity{directory_info.st_dev, directory_info.st_ino}};
      return 0;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length =
        ::readlinkat(directory.get(), name.c_str(), target.data(), target.size());
    if (length < 0) return errno;
    if (static_cast<size_t>(length) == target.size()) return ENAMETOOLONG;
    target.resize(static_cast<size_t>(length));
    current = std::move(target);
    base = std::move(directory);
  }
  return ELOOP;
}

int OpenDirectoryBelowByNames(int root, const std::string& inside) {
  common::FileDescriptor directory(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  std::string_view rest = inside;
  while (directory.valid() && !rest.empty()) {
    const std::size_t slash = std::min(rest.find('/'), rest.size());
    const std::string name(rest.substr(0, slash));
    rest.remove_prefix(std::min(slash + 1, rest.size()));
    if (name.empty()) continue;  // "a//b"
    common::FileDescriptor next(
        ::openat(directory.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      const int error = errno;
      struct stat info;
      // O_DIRECTORY turns a link into "not a directory": tell it apart.
      if (::fstatat(directory.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode)) {
        errno = ELOOP;
      } else {
        errno = error;
      }
      return -1;
    }
    directory = std::move(next);
  }
  // A copy the caller owns; this path is taken only without openat2.
  return directory.valid() ? ::fcntl(directory.get(), F_DUPFD_CLOEXEC, 0) : -1;
}

namespace {

// Opens the directory `inside` below `root` with no link followed: one
// openat2 call where the kernel has it (Linux 5.6), else a name at a time.
// -1 with errno (ELOOP for a link met).
int OpenDirectoryBelow(int root, const std::string& inside) {
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, root, inside.c_str(), &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  // Without openat2 (an old kernel, or a sandbox that refuses it).
  return OpenDirectoryBelowByNames(root, inside);
}

}  // namespace

int LocateBelow(const PathBelow& below, FilePlace& place, int opened_root) {
  common::FileDescriptor own_root;  // where no root was opened before
  if (opened_root < 0) {
    own_root = common::FileDescriptor(
        ::open(below.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!own_root.valid()) return errno;
  }
  const int root = opened_root >= 0 ? opened_root : own_root.get();
  const std::size_t slash = below.inside.rfind('/');
  common::FileDescriptor directory;
  if (slash == std::string::npos) {
    directory = opened_root >= 0 ? common::FileDescriptor(::fcntl(root, F_DUPFD_CLOEXEC, 0))
                                 : std::move(own_root);
  } else {
    directory = common::FileDescriptor(OpenDirectoryBelow(root, below.inside.substr(0, slash)));
  }
  if (!directory.valid()) return errno == ELOOP ? kLinkBelowRoot : errno;
  // The directory's identity is not looked up: a file found by a walk is
  // told apart by its path, and this costs a call a file.
  place = FilePlace{std::move(directory),
                    slash == std::string::npos ? below.inside : below.inside.substr(slash + 1),
                    FileIdentity{}};
  return 0;
}

std::string BelowErrorText(std::string_view operation, const std::string& path, int error) {
  if (error == kLinkBelowRoot) {
    return std::string(operation) + " " + path +
           ": a symbolic link below the path named, which is not followed";
  }
  return FileErrorText(operation, path, error);
}

}  // namespace files
