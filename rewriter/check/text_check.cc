#include "text_check.h"

#include <new>
#include <utility>

#include "text_position.h"

namespace regprune::check {
namespace {

constexpr std::uint64_t kCutsBetweenDrains = 4096;

TextCheck CheckTextOrThrow(std::string_view original, const std::vector<Match>& rules,
                           CheckReport& report, const std::function<void()>& drain,
                           bool keep_rewritten) {
  CutRecorder recorder(rules.size());
  TextCheck check;
  {
    Result<std::string> rewritten = HandleExpconf(std::string(original), rules, &recorder);
    if (!rewritten.ok()) {
      check.error = rewritten.error().text;
      return check;
    }
    // Unless asked for, the rewritten text goes at once: the cuts say it all.
    if (keep_rewritten) check.rewritten = std::move(rewritten.value());
  }
  recorder.Finish();
  TextPositionWalker positions(original);
  std::uint64_t reported = 0;
  for (CutList::Reader cuts(recorder.cuts()); cuts.has_cut(); cuts.Next()) {
    const OriginalCut& cut = cuts.cut();
    auto [rule, removal] = recorder.PassOf(cut.pass);
    report.Cut({cut, rule + 1, removal + 1, rules[rule].GroupRemove.size(),
                positions.At(cut.offset), original.substr(cut.offset, cut.length)});
    if (++reported % kCutsBetweenDrains == 0) drain();
  }
  check.tallies = recorder.tallies();
  check.cuts = recorder.TakeCuts();
  return check;
}

}  // namespace

TextCheck CheckText(std::string_view original, const std::vector<Match>& rules, CheckReport& report,
                    const std::function<void()>& drain, bool keep_rewritten) {
  // A text that fits in memory once may not fit twice with its cuts: that
  // text cannot be checked, but its memory comes back for the next one.
  try {
    return CheckTextOrThrow(original, rules, report, drain, keep_rewritten);
  } catch (const std::bad_alloc&) {
    TextCheck failed;
    failed.error = "cannot allocate memory";
    return failed;
  }
}

}  // namespace regprune::check
