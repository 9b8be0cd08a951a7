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

// Opens for reading. Unless `fifos` waits, a FIFO is opened without waiting
// for a writer: one with no writer then reads as empty instead of holding
// the run for good, and one with a writer is read as usual once ReadOpened
// has made the descriptor block again.
int OpenForReading(int directory, const char* name, int flags, FifoReading fifos) {
  if (fifos == FifoReading::kWaitForAWriter) {
    return ::openat(directory, name, O_RDONLY | O_CLOEXEC | flags);
  }
  return ::openat(directory, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
}

// The whole of what `fd` holds, its identity and kind.
Result<FileContents> ReadOpened(int fd, const std::string& path) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return Error{FileErrorText("read", path, errno)};
  // Opened without waiting, a FIFO or a terminal is read waiting for its
  // bytes as usual; a regular file never waits.
  if (!S_ISREG(info.st_mode)) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1 && (status & O_NONBLOCK) != 0) {
      (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
  }
  const size_t expected =
      S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  FileContents contents;
  contents.source.file = FileIdentity{info.st_dev, info.st_ino};
  contents.executable = (info.st_mode & S_IXUSR) != 0;
  contents.regular = S_ISREG(info.st_mode);
  if (int e = ReadAll(fd, expected, contents.bytes)) {
    return Error{FileErrorText("read", path, e)};
  }
  return contents;
}

}  // namespace

Result<FileContents> ReadWholeFile(const std::string& path, FifoReading fifos) {
  // Opened through the entry the path leads to, found first, so that the
  // entry is known for the file read whatever is renamed over it later.
  FilePlace place;
  const bool located = LocateFile(path, place) == 0;
  common::FileDescriptor fd(
      located ? OpenForReading(place.directory.get(), place.name.c_str(), 0, fifos) : -1);
  // Where the path cannot be followed by hand, open() itself opens it or says
  // why, as cat does: /dev/stdin, /dev/fd/N and a process substitution are
  // links in /proc whose text ("pipe:[...]") names no entry.
  const bool through_entry = fd.valid();
  if (!through_entry) {
    fd = common::FileDescriptor(OpenForReading(AT_FDCWD, path.c_str(), 0, fifos));
  }
  if (!fd.valid()) return Error{FileErrorText("open", path, errno)};
  auto contents = ReadOpened(fd.get(), path);
  if (contents.ok() && through_entry) contents.value().source.entry = place.Entry();
  return contents;
}

Result<FileContents> ReadWholeFileBelow(const PathBelow& below, const std::string& path,
                                        FifoReading fifos, int opened_root) {
  FilePlace place;
  if (int e = LocateBelow(below, place, opened_root)) {
    return Error{BelowErrorText("open", path, e)};
  }
  return ReadWholeFileIn(place.directory.get(), place.name, path, fifos);
}

Result<FileContents> ReadWholeFileIn(int directory, const std::string& name,
                                     const std::string& path, FifoReading fifos) {
  common::FileDescriptor fd(OpenForReading(directory, name.c_str(), O_NOFOLLOW, fifos));
  if (!fd.valid()) {
    return Error{BelowErrorText("open", path, errno == ELOOP ? kLinkBelowRoot : errno)};
  }
  return ReadOpened(fd.get(), path);
}

Result<Done> WriteFileByTruncating(const std::string& path, std::string_view bytes) {
  common::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0777));
  if (!fd.valid()) return Error{FileErrorText("open", path, errno)};
  if (int e = WriteAll(fd.get(), bytes)) return Error{FileErrorText("write", path, e)};
  if (fd.Close() != 0) return Error{FileErrorText("close", path, errno)};
  return Done{};
}

}  // namespace files
