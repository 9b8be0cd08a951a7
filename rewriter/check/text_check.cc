#include "text_check.h"

#include "text_position.h"

namespace regprune::check {
namespace {

constexpr std::uint64_t kCutsBetweenDrains = 4096;

}  // namespace

TextCheck CheckText(std::string_view original, const std::vector<Match>& rules, CheckReport& report,
                    const std::function<void()>& drain) {
  CutRecorder recorder(rules.size());
  {
    // Only the cuts are needed: the rewritten text goes at once.
    Result<std::string> rewritten = HandleExpconf(std::string(original), rules, &recorder);
    if (!rewritten.ok()) return {rewritten.error().text, {}};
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
  return {std::nullopt, recorder.tallies()};
}

}  // namespace regprune::check
