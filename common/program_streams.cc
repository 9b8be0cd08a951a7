/*
 * Provides views of main's arguments and a file-descriptor sink. The sink writes everything it is
 * given and records at construction which terminal device it points at.
 */
#include "program_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace common {
namespace {

// The most one write(2) transfers on Linux.
constexpr std::size_t kMaxTransfer = 0x7ffff000;

std::optional<dev_t> TerminalOf(int fd) {
  struct stat status;
  if (::isatty(fd) != 1 || ::fstat(fd, &status) != 0) return std::nullopt;
  return status.st_rdev;
}

}  // namespace

std::vector<std::string_view> ArgumentsOf(int argc, const char* const* argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

DescriptorSink::DescriptorSink(int fd) : fd_(fd), terminal_(TerminalOf(fd)) {}

int DescriptorSink::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // Each write is capped and repeated after a short write. EINTR retries, any other error
    // returns errno, and a zero-byte write is reported as EIO.
    const ssize_t n = ::write(fd_, bytes.data(), std::min(bytes.size(), kMaxTransfer));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

bool SameTerminal(const OutputSink& one, const OutputSink& other) {
  const std::optional<dev_t> terminal = one.Terminal();
  // Two sinks with no terminal never count as the same.
  return terminal && terminal == other.Terminal();
}

}  // namespace common
