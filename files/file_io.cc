#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

#include "file_descriptor.h"
#include "file_errors.h"
#include "file_place.h"
#include "large_buffer.h"

namespace files {
namespace {

// A single read moves at most this much (the kernel's own cap).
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

}  // namespace

Result<FileContents> ReadWholeFile(const std::string& path) {
  // Where the path cannot be followed by hand, open() itself says why.
  FilePlace place;
  const bool located = LocateFile(path, place) == 0;
  common::FileDescriptor fd(located
                        ? ::openat(place.directory.get(), place.name.c_str(), O_RDONLY | O_CLOEXEC)
                        : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Error{FileErrorText("open", path, errno)};
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return Error{FileErrorText("read", path, errno)};
  const size_t expected =
      S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  FileContents contents;
  contents.source.file = FileIdentity{info.st_dev, info.st_ino};
  contents.executable = (info.st_mode & S_IXUSR) != 0;
  if (located) contents.source.entry = place.Entry();
  if (int e = ReadAll(fd.get(), expected, contents.bytes)) {
    return Error{FileErrorText("read", path, e)};
  }
  return contents;
}

Result<Done> WriteFileByTruncating(const std::string& path, std::string_view bytes) {
  common::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0777));
  if (!fd.valid()) return Error{FileErrorText("open", path, errno)};
  if (int e = WriteAll(fd.get(), bytes)) return Error{FileErrorText("write", path, e)};
  if (fd.Close() != 0) return Error{FileErrorText("close", path, errno)};
  return Done{};
}

}  // namespace files
