// Running the rules over one text as regprune would, reporting what they cut.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_report.h"
#include "cut_list.h"
#include "cut_recorder.h"
#include "expconf.h"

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
  /// What regprune would write, when asked for.
  std::optional<std::string> rewritten;
};

/// Rewrites a copy of `original` by `rules` and tells `report` every cut, by
/// original offset. `drain` is called now and then while cuts are reported,
/// so a caller can empty the report's output. The rewritten text is kept
/// only when `keep_rewritten` is true.
TextCheck CheckText(std::string_view original, const std::vector<Match>& rules, CheckReport& report,
                    const std::function<void()>& drain, bool keep_rewritten = false);

}  // namespace regprune::check
