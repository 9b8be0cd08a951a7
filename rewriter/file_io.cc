#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "large_buffer.h"

namespace regprune {
namespace {

// A file descriptor closed on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, reporting the result; afterwards the destructor does nothing.
  int Close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// A single read or write moves at most this much (the kernel's own cap).
constexpr size_t kMaxTransfer = 0x7ffff000;

// Writes all of `bytes`, or returns the errno of the first failure.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kMaxTransfer));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

Result<std::monostate> WriteByTruncation(const std::string& path, std::string_view bytes) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0777));
  if (!fd.valid()) return Error{FileErrorText("open", path, errno)};
  if (int e = WriteAll(fd.get(), bytes)) return Error{FileErrorText("write", path, e)};
  if (fd.Close() != 0) return Error{FileErrorText("close", path, errno)};
  return std::monostate{};
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Replaces the existing file `target` (a resolved path whose metadata is
// `original`) by a complete new file holding `bytes`. Returns nullopt when no
// temporary file can be made beside it, so the caller can fall back to writing
// in place.
std::optional<Result<std::monostate>> ReplaceAtomically(const std::string& path,
                                                        const std::string& target,
                                                        const struct stat& original,
                                                        std::string_view bytes) {
  std::string directory = DirectoryOf(target);
  std::string base = target.substr(target.rfind('/') + 1);
  std::string temp = directory + "/." + base + ".regprune-XXXXXX";
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;

  auto fail = [&](std::string_view operation, int error_number) -> Result<std::monostate> {
    ::unlink(temp.c_str());
    return Error{FileErrorText(operation, path, error_number)};
  };
  // The owner may only be kept by a privileged process; the mode always is.
  if (::fchown(fd.get(), original.st_uid, original.st_gid) != 0) {
    (void)::fchown(fd.get(), static_cast<uid_t>(-1), original.st_gid);
  }
  if (::fchmod(fd.get(), original.st_mode & 07777) != 0) return fail("open", errno);
  if (int e = WriteAll(fd.get(), bytes)) return fail("write", e);
  if (::fsync(fd.get()) != 0) return fail("write", errno);
  if (fd.Close() != 0) return fail("close", errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("write", errno);
  return std::monostate{};
}

}  // namespace

std::string FileErrorText(std::string_view operation, std::string_view path, int error_number) {
  char buffer[256];
  std::string reason = ::strerror_r(error_number, buffer, sizeof buffer);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  std::string text;
  text.reserve(operation.size() + path.size() + reason.size() + 3);
  text.append(operation).append(" ").append(path).append(": ").append(reason);
  return text;
}

Result<std::string> ReadWholeFile(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Error{FileErrorText("open", path, errno)};

  struct stat info;
  size_t expected = 0;
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    expected = static_cast<size_t>(info.st_size);
  }
  // Read up to one byte past the expected size, so a file that grew, or one
  // whose size the system does not report (pipes, /proc), is still read whole.
  std::string bytes;
  ReserveLargeBuffer(bytes, expected + 1);
  bytes.resize(expected + 1);
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() < 4096 ? 4096 : bytes.size() * 2);
    ssize_t n = ::read(fd.get(), bytes.data() + used, std::min(bytes.size() - used, kMaxTransfer));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{FileErrorText("read", path, errno)};
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  bytes.resize(used);
  return bytes;
}

Result<std::monostate> WriteOutputFile(const std::string& path, std::string_view bytes,
                                       const std::string& source_path) {
  struct stat output, source;
  if (::stat(path.c_str(), &output) == 0 && S_ISREG(output.st_mode) &&
      ::stat(source_path.c_str(), &source) == 0 && output.st_dev == source.st_dev &&
      output.st_ino == source.st_ino) {
    // Rewriting the source itself: truncating it first would lose it if the
    // write then failed. Replace the file the path resolves to, so a symbolic
    // link stays a link.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) {
      if (auto replaced = ReplaceAtomically(path, resolved, output, bytes)) return *replaced;
    }
  }
  return WriteByTruncation(path, bytes);
}

}  // namespace regprune
