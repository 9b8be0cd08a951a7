/*
 * Maps each diagnostic severity to the word printed for it.
 */
#include "diagnostic.h"

namespace regprune::check {

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
  }
  // Reached only by a value outside the three enumerators, which then prints as an error.
  return "error";
}

}  // namespace regprune::check
