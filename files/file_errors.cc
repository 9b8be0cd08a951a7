/*
 * Joins operation, path and ErrnoText's reason into one error text, and writes a whole buffer in
 * capped chunks, retrying interrupted writes.
 */
#include "file_errors.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "errno_text.h"

namespace files {
namespace {

// A single write moves at most this much (the kernel's own cap).
constexpr size_t kMaxTransfer = 0x7ffff000;

}  // namespace

std::string FileErrorText(std::string_view operation, std::string_view path, int error_number) {
  const std::string reason = common::ErrnoText(error_number);
  std::string text;
  // The 3 extra bytes are the space and the ": " between the parts.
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
    // A write that moves nothing would loop for ever, so it ends as EIO.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace files
