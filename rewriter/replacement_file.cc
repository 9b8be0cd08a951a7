#include "replacement_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "extended_attributes.h"
#include "file_descriptor.h"
#include "file_io.h"
#include "temporary_file.h"

namespace regprune {
namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMaxSymbolicLinks = 40;

// A file named by its directory, open, and its name there.
struct PlaceOfFile {
  FileDescriptor directory;
  std::string name;
};

// Where `path` finally leads: the directory and name of the file that is no
// symbolic link, following links in the last component as open() would.
// Each step is relative to the directory of the one before, so nothing ever
// has to fit in PATH_MAX as a whole. Returns 0 or an errno.
int Locate(const std::string& path, PlaceOfFile& place) {
  std::string current = path;
  FileDescriptor base;  // the directory `current` is relative to
  for (int links = 0; links <= kMaxSymbolicLinks; ++links) {
    const size_t slash = current.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : current.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    FileDescriptor directory(::openat(base.valid() ? base.get() : AT_FDCWD, parent.c_str(),
                                      O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return errno;
    struct stat info;
    if (::fstatat(directory.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISLNK(info.st_mode)) {
      place = PlaceOfFile{std::move(directory), name};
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

// Gives the new file what decides who may use it: owner and group where the
// process may set them, then the attributes and ACL, then the mode. After the
// data, since a write clears set-user-ID bits and file capabilities, and the
// mode last, since a change of owner clears them too.
int CopyAccess(int original, const struct stat& info, int replacement) {
  if (::fchown(replacement, info.st_uid, info.st_gid) != 0) {
    (void)::fchown(replacement, static_cast<uid_t>(-1), info.st_gid);
  }
  if (int error_number = CopyExtendedAttributes(original, replacement)) return error_number;
  if (::fchmod(replacement, info.st_mode & 07777) != 0) return errno;
  return 0;
}

}  // namespace

Result<std::monostate> ReplaceFileContents(const std::string& path, std::string_view bytes) {
  auto failure = [&](std::string_view operation, int error_number) {
    return Error{FileErrorText(operation, path, error_number)};
  };
  PlaceOfFile place;
  if (int e = Locate(path, place)) return failure("open", e);
  FileDescriptor original(
      ::openat(place.directory.get(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!original.valid()) return failure("open", errno);
  struct stat info;
  if (::fstat(original.get(), &info) != 0) return failure("open", errno);

  TemporaryFile replacement;
  if (int e = replacement.Create(place.directory.get(), place.name)) return failure("open", e);
  if (int e = WriteAll(replacement.fd(), bytes)) return failure("write", e);
  if (int e = CopyAccess(original.get(), info, replacement.fd())) return failure("write", e);
  if (::fsync(replacement.fd()) != 0) return failure("write", errno);
  if (replacement.Close() != 0) return failure("close", errno);
  if (int e = replacement.ReplaceOriginal()) return failure("write", e);
  return std::monostate{};
}

}  // namespace regprune
