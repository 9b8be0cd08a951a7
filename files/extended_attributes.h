// Carrying a file's extended attributes, its access ACL among them, over to
// the file that replaces it.
#pragma once

namespace files {

/// Gives the file open as `to` the extended attributes of the file open as
/// `from`, and its access ACL exactly (none when `from` has none). Attributes
/// this process may not set (some security. and trusted. ones for an
/// unprivileged caller) are skipped: they grant nothing. Returns 0, or the
/// errno of a failure that would leave `to` different in a way that matters
/// (the access ACL, or any attribute lost for another reason than permission).
int CopyExtendedAttributes(int from, int to);

}  // namespace files
