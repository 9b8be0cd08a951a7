// The rule file most of the rewriter's tests run by: one rule that selects
// calls of f and cuts out their numeric arguments, so that
// "x f(a, 1, b) y, 2" becomes "x f(a, b) y, 2" (the ", 2" outside the call
// is kept).
#pragma once

#include <string_view>

namespace regprune {

inline constexpr std::string_view kNumberArgumentRules = R"(match:
  - expstr: 'f\([^)]*\)'
    group_remove: ['(,\s*\d+)']
)";

}  // namespace regprune
