/*
 * Turns each rule's tally from a run into a warning when the rule selected nothing. Where the rule
 * file check left a finding that idles that same rule, the warning also points to it as the
 * likelier cause.
 */
#include "unused_rules.h"

#include <string>

namespace regprune::check {

namespace {

// The finding of rule `index` that leaves it cutting nothing; a misspelt key
// before the rest, since the rest ("no removal expressions") follows from it.
const Diagnostic* OwnFinding(std::size_t index, const std::vector<Diagnostic>& findings) {
  const Diagnostic* found = nullptr;
  for (const Diagnostic& d : findings) {
    if (d.rule != index || !d.idles_rule) continue;
    // A finding whose message starts with "key " is returned at once, even when another idling
    // finding came first. Otherwise the first idling finding of the rule is kept, and null is
    // returned if there is none.
    if (d.message.starts_with("key ")) return &d;
    if (!found) found = &d;
  }
  return found;
}

}  // namespace

std::vector<Diagnostic> UnusedRuleWarnings(const std::vector<RuleSummary>& rules,
                                           std::uint64_t files_checked,
                                           const std::vector<Diagnostic>& findings) {
  std::vector<Diagnostic> warnings;
  if (files_checked == 0) return warnings;
  // For example, 1 file gives "the file checked" and 3 give "any of the 3 files checked".
  const std::string files = files_checked == 1
                                ? "the file checked"
                                : "any of the " + std::to_string(files_checked) + " files checked";
  for (const RuleSummary& rule : rules) {
    if (rule.tally.selected != 0) continue;
    std::string message = "rule " + std::to_string(rule.index) + " selected nothing in " + files;
    if (const Diagnostic* own = OwnFinding(rule.index, findings)) {
      message += ": the likelier cause is its finding at line " + std::to_string(own->at.line) +
                 " (" + own->message + "), not its selecting expression";
    }
    // The warning sits at the rule's own line, column 0, so it points at the rule and not at the
    // finding's line.
    warnings.push_back({Severity::kWarning, {rule.line, 0}, rule.index, std::move(message)});
  }
  return warnings;
}

}  // namespace regprune::check
