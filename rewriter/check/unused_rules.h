// The rules a run over files never used: a selecting expression that
// selects nothing anywhere is most often a misspelt call name, unless the
// rule's own finding (a misspelt removal key) says why it never ran.
#pragma once

#include <cstdint>
#include <vector>

#include "check_report.h"
#include "diagnostic.h"

namespace regprune::check {

/// A warning at the line of each rule that selected nothing in the
/// `files_checked` files; none when no file was checked, as nothing could
/// have been selected then. Where the rule file check found something of
/// the rule's own that leaves it cutting nothing (`findings`: a misspelt
/// removal key most often), the warning names that as the likelier cause.
std::vector<Diagnostic> UnusedRuleWarnings(const std::vector<RuleSummary>& rules,
                                           std::uint64_t files_checked,
                                           const std::vector<Diagnostic>& findings = {});

}  // namespace regprune::check
