// Rewrites fuzzed text by fuzzed rules and checks the rewriting against a
// plain model of the same algorithm, written for clarity and not for speed:
// fresh buffers every pass, the removal expression compiled for every span,
// no pass skipped, nothing about the text remembered between passes. The two
// must agree byte for byte, and on every error. The cuts an observer is told
// of, applied to each pass's text, must give what the pass wrote; and the
// cuts mapped back to the original text (as regprune-check reports them),
// removed from it, must give the final text.
//
// Input layout: selecting expressions, '\n', removal expressions, '\n', text.
// Several expressions on one line are separated by 0x1F: each selecting
// expression makes a rule with all the removal expressions.
#include <re2/re2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cut_recorder.h"
#include "expression.h"
#include "matching_text.h"
#include "rewriting.h"
#include "utf8.h"

namespace {

using regprune::Result;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

std::vector<std::string> Split(std::string_view line) {
  std::vector<std::string> parts;
  for (;;) {
    size_t separator = line.find('\x1f');
    parts.emplace_back(line.substr(0, separator));
    if (separator == std::string_view::npos) return parts;
    line.remove_prefix(separator + 1);
  }
}

// removeGroupBytes as its steps say: every match of `removal` in `span`, then
// each group of each match left out in turn.
Result<std::string> ModelRemove(std::string_view span, const std::string& removal_source) {
  auto compiled = regprune::CompileExpression(removal_source);
  if (!compiled.ok()) return compiled.error();
  const re2::RE2& removal = *compiled.value();
  regprune::MatchingText matching(span);
  const std::string_view subject = matching.subject();
  const int groups = removal.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> found(groups + 1);
  std::vector<bool> cut(span.size(), false);
  size_t at = 0;
  bool have_previous = false;
  size_t previous_end = 0;
  while (at <= subject.size() &&
         removal.Match(re2::StringPiece(subject.data(), subject.size()), at, subject.size(),
                       re2::RE2::UNANCHORED, found.data(), groups + 1)) {
    size_t start = found[0].data() - subject.data(), end = start + found[0].size();
    bool skipped = false;
    if (start == end && end == at) {
      skipped = have_previous && start == previous_end;
      at += at < subject.size() ? regprune::Utf8CharLength(subject, at) : 1;
    } else {
      at = end;
    }
    have_previous = true;
    previous_end = end;
    if (skipped) continue;
    for (int g = 1; g <= groups; ++g) {
      if (found[g].data() == nullptr) continue;
      size_t from = matching.ToOriginal(found[g].data() - subject.data());
      size_t to = matching.ToOriginal(found[g].data() - subject.data() + found[g].size());
      for (size_t i = from; i < to; ++i) cut[i] = true;
    }
  }
  std::string out;
  for (size_t i = 0; i < span.size(); ++i) {
    if (!cut[i]) out += span[i];
  }
  return out;
}

Result<std::string> ModelPass(std::string_view text, const re2::RE2& selecting,
                              const std::string& removal_source) {
  regprune::MatchingText matching(text);
  const std::string_view subject = matching.subject();
  std::string out;
  size_t last_end = 0, at = 0, copied = 0;
  re2::StringPiece found;
  while (at <= subject.size() &&
         selecting.Match(re2::StringPiece(subject.data(), subject.size()), at, subject.size(),
                         re2::RE2::UNANCHORED, &found, 1)) {
    size_t start = found.data() - subject.data(), end = start + found.size();
    size_t text_start = matching.ToOriginal(start), text_end = matching.ToOriginal(end);
    out += text.substr(copied, text_start - copied);
    copied = text_start;
    if (end > last_end || start == 0) {
      auto piece = ModelRemove(text.substr(text_start, text_end - text_start), removal_source);
      if (!piece.ok()) return piece.error();
      out += piece.value();
      copied = text_end;
    }
    last_end = end;
    size_t width = regprune::Utf8CharLength(subject, at);
    at = at + width > end ? at + width : (at + 1 > end ? at + 1 : end);
  }
  out += text.substr(copied);
  return out;
}

Result<std::string> ModelRewrite(std::string text, const std::vector<regprune::Match>& rules) {
  for (const regprune::Match& rule : rules) {
    auto selecting = regprune::CompileExpression(rule.Expstr);
    if (!selecting.ok()) return selecting.error();
    for (const std::string& removal : rule.GroupRemove) {
      auto next = ModelPass(text, *selecting.value(), removal);
      if (!next.ok()) return next.error();
      text = std::move(next).value();
    }
  }
  return text;
}

// Applies the cuts it is told of to each pass's text and checks the result
// against the next pass's text.
class CutReplay : public regprune::RewriteObserver {
 public:
  void PassStarted(size_t, size_t, std::string_view text) override {
    CheckPassResult(text);
    before_.assign(text);
    cuts_.clear();
    started_ = true;
  }
  void SpanSelected(size_t start, size_t end, bool) override {
    if (start > end || end > before_.size()) Fail("span outside the pass's text");
  }
  void BytesCut(size_t start, std::string_view bytes) override {
    if (!cuts_.empty() && start < cuts_.back().first + cuts_.back().second.size())
      Fail("cuts out of order or overlapping");
    if (std::string_view(before_).substr(start, bytes.size()) != bytes)
      Fail("cut bytes are not the text's");
    cuts_.emplace_back(start, std::string(bytes));
  }
  void CheckPassResult(std::string_view after) const {
    if (!started_) return;
    std::string replayed;
    size_t copied = 0;
    for (const auto& [start, bytes] : cuts_) {
      replayed.append(before_, copied, start - copied);
      copied = start + bytes.size();
    }
    replayed.append(before_, copied);
    if (replayed != after) Fail("the cuts told do not give the pass's output");
  }

 private:
  bool started_ = false;
  std::string before_;
  std::vector<std::pair<size_t, std::string>> cuts_;
};

// Tells two observers the same.
class BothObservers : public regprune::RewriteObserver {
 public:
  BothObservers(RewriteObserver& first, RewriteObserver& second) : first_(first), second_(second) {}
  void PassStarted(size_t rule, size_t removal, std::string_view text) override {
    first_.PassStarted(rule, removal, text);
    second_.PassStarted(rule, removal, text);
  }
  void SpanSelected(size_t start, size_t end, bool rewritten) override {
    first_.SpanSelected(start, end, rewritten);
    second_.SpanSelected(start, end, rewritten);
  }
  void BytesCut(size_t start, std::string_view bytes) override {
    first_.BytesCut(start, bytes);
    second_.BytesCut(start, bytes);
  }

 private:
  RewriteObserver& first_;
  RewriteObserver& second_;
};

// The original without the cuts recorded in its offsets, which must be in
// order and apart.
std::string WithoutOriginalCuts(std::string_view original, const regprune::check::CutList& cuts) {
  std::string kept;
  uint64_t copied = 0;
  for (regprune::check::CutList::Reader r(cuts); r.has_cut(); r.Next()) {
    const regprune::check::OriginalCut& cut = r.cut();
    if (cut.length == 0 || cut.offset < copied || cut.offset + cut.length > original.size())
      Fail("original cuts empty, overlapping, out of order or outside the text");
    kept.append(original.substr(copied, cut.offset - copied));
    copied = cut.offset + cut.length;
  }
  kept.append(original.substr(copied));
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t first = input.find('\n');
  if (first == std::string_view::npos) return 0;
  size_t second = input.find('\n', first + 1);
  if (second == std::string_view::npos) return 0;
  std::vector<regprune::Match> rules;
  std::vector<std::string> removals = Split(input.substr(first + 1, second - first - 1));
  for (std::string& selecting : Split(input.substr(0, first))) {
    rules.push_back({std::move(selecting), removals});
  }
  const std::string text(input.substr(second + 1));

  CutReplay replay;
  regprune::check::CutRecorder recorder(rules.size());
  BothObservers observers(replay, recorder);
  auto out = regprune::HandleExpconf(text, rules, &observers);
  auto model = ModelRewrite(text, rules);
  if (out.ok() != model.ok()) Fail("rewriting and model disagree on success");
  if (!out.ok()) {
    if (out.error().text != model.error().text) Fail("rewriting and model disagree on the error");
    return 0;
  }
  if (out.value() != model.value()) Fail("rewriting and model disagree on the text");
  replay.CheckPassResult(out.value());
  recorder.Finish();
  if (WithoutOriginalCuts(text, recorder.cuts()) != out.value())
    Fail("the cuts in original offsets do not give the output");
  return 0;
}
