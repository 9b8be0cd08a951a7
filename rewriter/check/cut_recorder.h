// Records what a rewriting cuts, in the offsets of the original text.
//
//   CutRecorder recorder(rules.size());
//   auto out = HandleExpconf(text, rules, &recorder);
//   recorder.Finish();
//   for (CutList::Reader r(recorder.cuts()); r.has_cut(); r.Next()) ...
//
// The core tells each cut in the offsets of the text its pass started from.
// The cuts of earlier passes, kept sorted by original offset, map such an
// offset back: it lies past every earlier cut that was removed at or before
// it. A cut that spans bytes an earlier pass already removed stands in the
// original as several pieces, one between each pair of earlier cuts, and is
// recorded so; removing every recorded cut from the original gives the
// rewritten text. Each pass's cuts arrive in order, so one forward walk over
// the earlier cuts maps them all and writes the merged list as it goes: a
// pass costs time in proportion to the cuts so far and memory for two lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cut_list.h"
#include "rewriting.h"

namespace regprune::check {

/// What one rule did over one or more texts.
struct RuleTally {
  std::uint64_t selected = 0;  ///< spans it selected, each once whatever its removals
  std::uint64_t cuts = 0;      ///< cuts recorded, pieces counted apart
  std::uint64_t bytes = 0;     ///< bytes those cuts removed
  bool operator==(const RuleTally&) const = default;
};

class CutRecorder : public RewriteObserver {
 public:
  /// For a run of `rule_count` rules.
  explicit CutRecorder(std::size_t rule_count);

  void PassStarted(std::size_t rule, std::size_t removal, std::string_view text) override;
  void SpanSelected(std::size_t start, std::size_t end, bool rewritten) override;
  void BytesCut(std::size_t start, std::string_view bytes) override;

  /// Ends the last pass; call once the rewriting has returned.
  void Finish();

  /// Every cut, by original offset; the cuts never overlap.
  const CutList& cuts() const { return merged_; }
  /// The cuts, moved out; the recorder is done with.
  CutList TakeCuts() { return std::move(merged_); }
  /// The rule and the removal expression (both from 0) of pass `pass`.
  std::pair<std::size_t, std::size_t> PassOf(std::uint32_t pass) const { return passes_[pass]; }
  /// Each pass's rule and removal expression, moved out.
  std::vector<std::pair<std::size_t, std::size_t>> TakePasses() { return std::move(passes_); }
  /// One per rule.
  const std::vector<RuleTally>& tallies() const { return tallies_; }

 private:
  void EndPass();
  void CarryEarlierCut();

  CutList merged_;  // of the passes that ended
  CutList next_;    // merged_ with the current pass's cuts, up to where it has reached
  std::optional<CutList::Reader> earlier_;  // over merged_, during a pass
  std::uint64_t removed_before_ = 0;        // bytes of the earlier cuts already passed
  bool pass_cut_ = false;
  std::vector<std::pair<std::size_t, std::size_t>> passes_;
  std::vector<RuleTally> tallies_;
};

}  // namespace regprune::check
