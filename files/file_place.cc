#include "file_place.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace files
