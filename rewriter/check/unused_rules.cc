#include "unused_rules.h"

#include <string>

namespace regprune::check {

std::vector<Diagnostic> UnusedRuleWarnings(const std::vector<RuleSummary>& rules,
                                           std::uint64_t files_checked) {
  std::vector<Diagnostic> warnings;
  if (files_checked == 0) return warnings;
  const std::string files = files_checked == 1
                                ? "the file checked"
                                : "any of the " + std::to_string(files_checked) + " files checked";
  for (const RuleSummary& rule : rules) {
    if (rule.tally.selected != 0) continue;
    warnings.push_back({Severity::kWarning,
                        {rule.line, 0},
                        rule.index,
                        "rule " + std::to_string(rule.index) + " selected nothing in " + files});
  }
  return warnings;
}

}  // namespace regprune::check
