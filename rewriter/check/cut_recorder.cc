#include "cut_recorder.h"

#include <algorithm>
#include <utility>

namespace regprune::check {

CutRecorder::CutRecorder(std::size_t rule_count) : tallies_(rule_count) {}

void CutRecorder::PassStarted(std::size_t rule, std::size_t removal, std::string_view) {
  EndPass();
  passes_.emplace_back(rule, removal);
  earlier_.emplace(merged_);
  removed_before_ = 0;
  pass_cut_ = false;
}

void CutRecorder::SpanSelected(std::size_t, std::size_t, bool rewritten) {
  // Each removal expression's pass selects the rule's spans again: a span is
  // counted in the rule's first pass only.
  if (rewritten && !passes_.empty() && passes_.back().second == 0) {
    ++tallies_[passes_.back().first].selected;
  }
}

void CutRecorder::CarryEarlierCut() {
  const OriginalCut& earlier = earlier_->cut();
  next_.Append(earlier);
  removed_before_ += earlier.length;
  earlier_->Next();
}

void CutRecorder::BytesCut(std::size_t start, std::string_view bytes) {
  if (passes_.empty() || bytes.empty()) return;
  pass_cut_ = true;
  const auto pass = static_cast<std::uint32_t>(passes_.size() - 1);
  RuleTally& tally = tallies_[passes_.back().first];
  std::uint64_t at = start;  // in the pass's text
  std::uint64_t left = bytes.size();
  while (left > 0) {
    // An earlier cut removed where the pass's text now has `at` lies before it.
    while (earlier_->has_cut() && earlier_->cut().offset - removed_before_ <= at) {
      CarryEarlierCut();
    }
    std::uint64_t piece = left;
    if (earlier_->has_cut()) {
      piece = std::min(left, earlier_->cut().offset - removed_before_ - at);
    }
    next_.Append({at + removed_before_, piece, pass});
    ++tally.cuts;
    tally.bytes += piece;
    at += piece;
    left -= piece;
  }
}

void CutRecorder::EndPass() {
  if (!earlier_) return;
  if (pass_cut_) {
    while (earlier_->has_cut()) CarryEarlierCut();
    earlier_.reset();
    std::swap(merged_, next_);
    next_.Clear();
  }
  earlier_.reset();
}

void CutRecorder::Finish() { EndPass(); }

}  // namespace regprune::check
