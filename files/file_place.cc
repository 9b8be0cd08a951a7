#include "file_place.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    const ssize_t length = ::readlinkat(directory.get(), name.c_str(), target.data(), target.size());
    if (length < 0) return errno;
    if (static_cast<size_t>(length) == target.size()) return ENAMETOOLONG;
    target.resize(static_cast<size_t>(length));
    current = std::move(target);
    base = std::move(directory);
  }
  return ELOOP;
}

int LocateBelow(const PathBelow& below, FilePlace& place) {
  common::FileDescriptor directory(
      ::open(below.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return errno;
  std::string_view rest = below.inside;
  for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos;
       rest.remove_prefix(slash + 1)) {
    if (slash == 0) continue;  // "a//b"
    const std::string name(rest.substr(0, slash));
    common::FileDescriptor next(
        ::openat(directory.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      const int error = errno;
      struct stat info;
      // O_DIRECTORY turns a link into "not a directory": tell it apart.
      if ((error == ENOTDIR || error == ELOOP) &&
          ::fstatat(directory.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode)) {
        return kLinkBelowRoot;
      }
      return error;
    }
    directory = std::move(next);
  }
  struct stat directory_info;
  if (::fstat(directory.get(), &directory_info) != 0) return errno;
  place = FilePlace{std::move(directory), std::string(rest),
                    FileIdentity{directory_info.st_dev, directory_info.st_ino}};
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
