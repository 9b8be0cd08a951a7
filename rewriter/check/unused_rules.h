// The rules a run over files never used: a selecting expression that
// selects nothing anywhere is most often a misspelt call name.
#pragma once

#include <cstdint>
#include <vector>

#include "check_report.h"
#include "diagnostic.h"

namespace regprune::check {

/// A warning at the line of each rule that selected nothing in the
/// `files_checked` files; none when no file was checked, as nothing could
/// have been selected then.
std::vector<Diagnostic> UnusedRuleWarnings(const std::vector<RuleSummary>& rules,
                                           std::uint64_t files_checked);

}  // namespace regprune::check
