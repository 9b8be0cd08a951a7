#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "file_descriptor.h"
#include "large_buffer.h"
#include "replacement_file.h"

namespace regprune {
namespace {

// A single read or write moves at most this much (the kernel's own cap).
constexpr size_t kMaxTransfer = 0x7ffff000;

// Reads `fd` to its end into `bytes`, starting with room for `expected`
// bytes; 0 or an errno. Reads one byte past the expected size, so a file
// that grew, or one whose size the system does not report (pipes, /proc), is
// still read whole. A buffer that cannot grow is ENOMEM: an endless input
// such as /dev/zero ends there too.
int ReadAll(int fd, size_t expected, std::string& bytes) {
  try {
    ReserveLargeBuffer(bytes, expected + 1);
    bytes.resize(expected + 1);
    size_t used = 0;
    for (;;) {
      if (used == bytes.size()) bytes.resize(bytes.size() < 4096 ? 4096 : bytes.size() * 2);
      ssize_t n = ::read(fd, bytes.data() + used, std::min(bytes.size() - used, kMaxTransfer));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) break;
      used += static_cast<size_t>(n);
    }
    bytes.resize(used);
    return 0;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  bytes = std::string();
  return ENOMEM;
}

Result<std::monostate> WriteByTruncation(const std::string& path, std::string_view bytes) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0777));
  if (!fd.valid()) return Error{FileErrorText("open", path, errno)};
  if (int e = WriteAll(fd.get(), bytes)) return Error{FileErrorText("write", path, e)};
  if (fd.Close() != 0) return Error{FileErrorText("close", path, errno)};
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

Result<FileContents> ReadWholeFile(const std::string& path) {
  // Where the path cannot be followed by hand, open() itself says why.
  FilePlace place;
  const bool located = LocateFile(path, place) == 0;
  FileDescriptor fd(located
                        ? ::openat(place.directory.get(), place.name.c_str(), O_RDONLY | O_CLOEXEC)
                        : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Error{FileErrorText("open", path, errno)};
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return Error{FileErrorText("read", path, errno)};
  const size_t expected =
      S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  FileContents contents;
  contents.source.file = FileIdentity{info.st_dev, info.st_ino};
  if (located) contents.source.entry = place.Entry();
  if (int e = ReadAll(fd.get(), expected, contents.bytes)) {
    return Error{FileErrorText("read", path, e)};
  }
  return contents;
}

Result<std::monostate> WriteOutputFile(const std::string& path, std::string_view bytes,
                                       const SourceFile& source) {
  FilePlace place;
  struct stat output;
  if (LocateFile(path, place) == 0 &&
      ::fstatat(place.directory.get(), place.name.c_str(), &output, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(output.st_mode) &&
      (FileIdentity{output.st_dev, output.st_ino} == source.file ||
       (source.entry && *source.entry == place.Entry()))) {
    return ReplaceFileContentsAt(place, path, bytes);
  }
  return WriteByTruncation(path, bytes);
}

}  // namespace regprune
