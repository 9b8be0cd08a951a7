#include "text_check.h"

#include <new>
#include <utility>

#include "text_position.h"

namespace regprune::check {
namespace {

constexpr std::uint64_t kCutsBetweenDrains = 4096;

TextCheck CheckTextOrThrow(std::string_view original, const CompiledRules& rules,
                           bool keep_rewritten) {
  CutRecorder recorder(rules.size());
  TextCheck check;
  {
    Result<std::string> rewritten = Rewrite(std::string(original), rules, &recorder);
    if (!rewritten.ok()) {
      check.error = rewritten.error().text;
      return check;
    }
    // Unless asked for, the rewritten text goes at once: the cuts say it all.
    if (keep_rewritten) check.rewritten = std::move(rewritten.value());
  }
  recorder.Finish();
  check.tallies = recorder.tallies();
  check.passes = recorder.TakePasses();
  check.cuts = recorder.TakeCuts();
  return check;
}

}  // namespace

TextCheck CheckText(std::string_view original, const CompiledRules& rules, bool keep_rewritten) {
  // A text that fits in memory once may not fit twice with its cuts: that
  // text cannot be checked, but its memory comes back for the next one.
  try {
    return CheckTextOrThrow(original, rules, keep_rewritten);
  } catch (const std::bad_alloc&) {
    TextCheck failed;
    failed.error = "cannot allocate memory";
    return failed;
  }
}

void ReportCuts(std::string_view original, const TextCheck& check, const CompiledRules& rules,
                CheckReport& report, const std::function<void()>& drain) {
  TextPositionWalker positions(original);
  std::uint64_t reported = 0;
  for (CutList::Reader cuts(check.cuts); cuts.has_cut(); cuts.Next()) {
    const OriginalCut& cut = cuts.cut();
    auto [rule, removal] = check.passes[cut.pass];
    report.Cut({cut, rule + 1, removal + 1, rules.RemovalCount(rule), positions.At(cut.offset),
                original.substr(cut.offset, cut.length)});
    if (++reported % kCutsBetweenDrains == 0) drain();
  }
}

}  // namespace regprune::check
