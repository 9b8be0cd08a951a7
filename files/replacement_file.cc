#include "replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "extended_attributes.h"
#include "file_descriptor.h"
#include "file_errors.h"
#include "temporary_file.h"

namespace files {
namespace {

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

// The directory `path` names its file in, as the user gave it.
std::string DirectoryOf(const std::string& path) {
  const std::size_t last_slash = path.rfind('/');
  if (last_slash == std::string::npos) return ".";
  const std::size_t end = path.find_last_not_of('/', last_slash);  // "a//b.cu" is in "a"
  return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

}  // namespace

Result<Done> ReplaceFileContents(const std::string& path, std::string_view bytes) {
  FilePlace place;
  if (int e = LocateFile(path, place)) return Error{FileErrorText("open", path, e)};
  return ReplaceFileContentsAt(place, path, bytes);
}

Result<Done> ReplaceFileContentsBelow(const PathBelow& below, const std::string& path,
                                      std::string_view bytes, int opened_root) {
  FilePlace place;
  if (int e = LocateBelow(below, place, opened_root)) {
    return Error{BelowErrorText("open", path, e)};
  }
  return ReplaceFileContentsAt(place, path, bytes);
}

Result<Done> ReplaceFileContentsAt(const FilePlace& place, const std::string& path,
                                   std::string_view bytes) {
  auto failure = [&](std::string_view operation, int error_number) {
    return Error{FileErrorText(operation, path, error_number)};
  };
  // Whatever file stands at the entry now gives the new one its access: it
  // may have replaced the one that was read.
  common::FileDescriptor original(::openat(place.directory.get(), place.name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!original.valid()) {
    return Error{BelowErrorText("open", path, errno == ELOOP ? kLinkBelowRoot : errno)};
  }
  struct stat info;
  if (::fstat(original.get(), &info) != 0) return failure("open", errno);
  // A FIFO, a device or a socket is never replaced by a regular file.
  if (!S_ISREG(info.st_mode)) return Error{"open " + path + ": not a regular file"};

  TemporaryFile replacement;
  // The file itself is fine; its directory takes no new file (read-only,
  // full, out of inodes), and the message says so.
  if (int e = replacement.Create(place.directory.get(), place.name)) {
    return Error{FileErrorText("create a temporary file in", DirectoryOf(path), e)};
  }
  if (int e = WriteAll(replacement.fd(), bytes)) return failure("write", e);
  if (int e = CopyAccess(original.get(), info, replacement.fd())) return failure("write", e);
  if (::fsync(replacement.fd()) != 0) return failure("write", errno);
  if (replacement.Close() != 0) return failure("close", errno);
  if (int e = replacement.ReplaceOriginal()) return failure("write", e);
  return Done{};
}

}  // namespace files
