// The system's reason for an errno value as the programs print it: in lower
// case, as it reads in the middle of a line ("no such file or directory").
#pragma once

#include <string>

namespace common {

/// strerror's text for `error_number`, its first letter lowered.
std::string ErrnoText(int error_number);

}  // namespace common
