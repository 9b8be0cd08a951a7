// portico-check's exit statuses, for objects and for --source alike.
//
//   return checks.unreadable ? kExitCannotCheck : kExitServed;
#pragma once

namespace portico::check {

/// Every import (or call site) is served, every needed library is found,
/// and the runtime library is a usable one: the program starts and its
/// calls reach libhalyard.so.
inline constexpr int kExitServed = 0;
/// Something is not served: a name, a needed library not found, NVIDIA's
/// runtime built in or opened by name, the runtime library missing or the
/// link stub; or a file whose check did not fit in memory.
inline constexpr int kExitNotServed = 1;
/// Nothing to judge by: a usage error, a file that cannot be read or is no
/// usable object (a corrupt one included), or a report that cannot be
/// written.
inline constexpr int kExitCannotCheck = 2;

}  // namespace portico::check
