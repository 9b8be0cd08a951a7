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
  /// Whether what is found leaves its rule (or part of it) cutting nothing:
  /// a misspelt key, no removal expressions, a removal without a group. Such
  /// a finding fails the --exit-code gate, as an error does.
  bool idles_rule = false;
  bool operator==(const Diagnostic&) const = default;
};

}  // namespace regprune::check
