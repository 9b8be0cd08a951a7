// Running the rules over one text as regprune would, and reporting what they
// cut. The two are apart so that texts can be checked on several threads
// and reported in order on one.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check_report.h"
#include "compiled_rules.h"
#include "cut_list.h"
#include "cut_recorder.h"

namespace regprune::check {

struct TextCheck {
  /// What regprune would have reported for the text; then nothing was cut.
  /// "cannot allocate memory" when the text could not be checked in the
  /// memory there was.
  std::optional<std::string> error;
  /// One per rule, when the run succeeded.
  std::vector<RuleTally> tallies;
  /// Every cut, by original offset.
  CutList cuts;
  /// The rule and removal expression (both from 0) of each pass the cuts
  /// name.
  std::vector<std::pair<std::size_t, std::size_t>> passes;
  /// What regprune would write, when asked for.
  std::optional<std::string> rewritten;
};

/// Rewrites a copy of `original` by `rules`, recording every cut by
/// original offset. The rewritten text is kept only when `keep_rewritten`
/// is true. Safe to call on several threads with the same `rules`.
TextCheck CheckText(std::string_view original, const CompiledRules& rules,
                    bool keep_rewritten = false);

/// Tells `report` every cut of `check`, made of `original` by `rules`.
/// `drain` is called now and then, so a caller can empty the report's
/// output.
void ReportCuts(std::string_view original, const TextCheck& check, const CompiledRules& rules,
                CheckReport& report, const std::function<void()>& drain);

}  // namespace regprune::check
