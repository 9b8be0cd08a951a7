// What regprune-check says about a rule file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "rule_file.h"

namespace regprune::check {

/// Errors and warnings make the check fail; notes only inform.
enum class Severity { kError, kWarning, kNote };

/// "error", "warning" or "note".
const char* SeverityName(Severity severity);

/// One finding, at a place of the rule file (line 0 when the place is not
/// known, column 0 when only the line is).
struct Diagnostic {
  Severity severity;
  SourcePosition at;
  std::optional<std::size_t> rule;  ///< from 1, when the finding belongs to a rule
  std::string message;
  bool operator==(const Diagnostic&) const = default;
};

}  // namespace regprune::check
