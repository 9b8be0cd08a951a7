#include "extended_attributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace files {
namespace {

// Who else may read or write the file; widening it is never acceptable.
constexpr std::string_view kAccessAcl = "system.posix_acl_access";

// Runs a size-then-fill query of the xattr calls into `buffer`, asking again
// when the value grew between the two calls. Returns false with errno set.
template <typename Query>
bool QueryInto(std::vector<char>& buffer, Query query) {
  for (;;) {
    ssize_t size = query(nullptr, 0);
    if (size < 0) return false;
    buffer.resize(static_cast<size_t>(size));
    ssize_t got = query(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// The failures that mean "this process may not carry that attribute".
bool IsNotPermitted(int error_number) {
  return error_number == EPERM || error_number == EACCES || error_number == ENOTSUP;
}

}  // namespace

int CopyExtendedAttributes(int from, int to) {
  std::vector<char> names;
  if (!QueryInto(names, [&](char* b, size_t n) { return ::flistxattr(from, b, n); })) {
    // A file system without attributes holds none to lose.
    return errno == ENOTSUP ? 0 : errno;
  }
  bool has_access_acl = false;
  std::vector<char> value;
  for (size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    const bool is_access_acl = name == kAccessAcl;
    has_access_acl |= is_access_acl;
    if (!QueryInto(value, [&](char* b, size_t n) { return ::fgetxattr(from, name, b, n); })) {
      if (errno == ENODATA) continue;  // removed in the meantime
      if (!is_access_acl && IsNotPermitted(errno)) continue;
      return errno;
    }
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) {
      if (!is_access_acl && IsNotPermitted(errno)) continue;
      return errno;
    }
  }
  // A new file may have inherited an ACL from its directory's default ACL.
  if (!has_access_acl && ::fremovexattr(to, kAccessAcl.data()) != 0 && errno != ENODATA &&
      errno != ENOTSUP) {
    return errno;
  }
  return 0;
}

}  // namespace files
