#include "file_access.h"
#include "processor_levels.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "file_descriptor.h"
#include "file_errors.h"
#include "git_program.h"
#include "real_file_system.h"

namespace portico::check {
namespace {

constexpr uint64_t kMaxLinkerCacheSize = uint64_t{64} << 20;
constexpr char kChangedWhileRead[] = "unreadable: the file changed while it was read";

// The text of a failed step on the file, as the file layer words it:
// "open PATH: no such file or directory".
Error SystemError(std::string_view operation, const std::string& path, int error) {
  return Error{files::FileErrorText(operation, path, error)};
}

// A text that does not name the file, with the file in front.
Error Named(const std::string& path, Error error) {
  error.text = path + ": " + error.text;
  return error;
}

// A missing file; when its folder is missing too, every other name in that
// folder is missing without asking.
Error NotFound(const std::string& path, int error) {
  Error result = SystemError("open", path, error);
  result.not_found = true;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat status;
  result.folder_missing = error == ENOTDIR || stat(folder.c_str(), &status) != 0 ||
                          !S_ISDIR(status.st_mode);
  return result;
}

using common::FileDescriptor;

// Opens a regular file for reading and gives its status.
Result<Done> OpenRegular(const std::string& path, FileDescriptor& fd, struct stat& status) {
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return NotFound(path, errno);
    return SystemError("open", path, errno);
  }
  if (fstat(fd.get(), &status) != 0) return SystemError("read", path, errno);
  if (S_ISDIR(status.st_mode)) return Named(path, Error{"is a directory"});
  if (!S_ISREG(status.st_mode)) return Named(path, Error{"not a regular file"});
  return Done{};
}

bool SameVersion(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

Result<ElfObject> ReadObjectFile(const std::string& path) {
  // Non-blocking, so that a FIFO is refused rather than waited on.
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat before;
  if (Result<Done> opened = OpenRegular(path, fd, before); !opened.ok()) return opened.error();
  Result<ElfObject> object = ReadElfFile(fd.get(), static_cast<uint64_t>(before.st_size));
  struct stat after;
  if (fstat(fd.get(), &after) != 0) return SystemError("read", path, errno);
  if (!SameVersion(before, after)) return Named(path, Error{kChangedWhileRead});
  if (!object.ok()) return Named(path, object.error());
  object.value().identity =
      FileIdentity{static_cast<uint64_t>(before.st_dev), static_cast<uint64_t>(before.st_ino)};
  return object;
}

Result<std::string> ReadSmallFile(const std::string& path, uint64_t max_size) {
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (Result<Done> opened = OpenRegular(path, fd, status); !opened.ok()) return opened.error();
  if (static_cast<uint64_t>(status.st_size) > max_size) {
    return Named(path, Error{"larger than " + std::to_string(max_size) + " bytes"});
  }
  std::string bytes(static_cast<size_t>(status.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = pread(fd.get(), bytes.data() + done, bytes.size() - done,
                              static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemError("read", path, errno);
    if (got == 0) return Named(path, Error{kChangedWhileRead});
    done += static_cast<size_t>(got);
  }
  return bytes;
}

std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

CheckSystem RealCheckSystem() {
  struct stat status;
  const bool multiarch = stat("/usr/lib/x86_64-linux-gnu", &status) == 0 && S_ISDIR(status.st_mode);
  const auto* platform = reinterpret_cast<const char*>(getauxval(AT_PLATFORM));
  return CheckSystem{
      ReadObjectFile,
      [] { return ReadSmallFile(kLinkerCachePath, kMaxLinkerCacheSize); },
      RealPath,
      LinkerTokenValues(multiarch, platform != nullptr ? platform : "",
                        SupportedHwcapsSubfolders()),
      // A FIFO named with no writer must not hold a check for good.
      std::make_shared<files::RealFileSystem>(files::FifoReading::kNoWaiting),
      // portico-check has no option that walks past git's listing.
      std::make_shared<files::GitProgram>(std::string()),
  };
}

}  // namespace portico::check
