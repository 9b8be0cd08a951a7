/*
 * Gives strerror_r's text for an errno value, lowering an initial ASCII capital so that it reads
 * well mid-line.
 */
#include "errno_text.h"

#include <cstring>

namespace common {

std::string ErrnoText(int error_number) {
  char buffer[256];
  std::string reason = ::strerror_r(error_number, buffer, sizeof buffer);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return reason;
}

}  // namespace common
