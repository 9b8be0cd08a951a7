// Rewrites fuzzed text by fuzzed rules and checks the rewriting against a
// plain model of the same algorithm, written for clarity and not for speed:
// fresh buffers every pass, the removal expression compiled for every span,
// no pass skipped, nothing about the text remembered between passes. The two
// must agree byte for byte, and on every error. The cuts an observer is told
// of, applied to each pass's text, must give what the pass wrote.
//
// The input layouts are those of fuzzed_rules.h.
//
// Besides the output, every match the model finds is checked against what
// the parser reads off its selecting expression: it begins with a first
// literal, begins with a match of the bounded head where there is one, holds
// no line feed where none is said to be possible, and holds no more places
// of first literals than bounded tries allow where they are said to be
// bounded; and the engine's bounds on the matches must begin with first
// literals.
#include <re2/re2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expression.h"
#include "expression_syntax.h"
#include "fuzzed_rules.h"
#include "match_stepping.h"
#include "matching_text.h"
#include "rewriting.h"
#include "utf8.h"

namespace {

using regprune::Result;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}


// What the parser says of every match of a selecting expression, checked on
// each one the model finds.
struct SelectingPremises {
  explicit SelectingPremises(const re2::RE2& selecting)
      : reading(regprune::ReadExpression(selecting.pattern(), selecting)) {
    if (reading.understood && !regprune::BoundsAgree(selecting, reading.first_literals))
      Fail("the engine's bounds contradict the first literals");
    if (!reading.bounded_head.empty()) {
      head.emplace(reading.bounded_head, re2::RE2::Quiet);
      if (!head->ok()) Fail("the bounded head does not compile");
    }
  }

  // The match [start, end) of `subject`.
  void Check(std::string_view subject, size_t start, size_t end) const {
    const std::string_view match = subject.substr(start, end - start);
    if (!reading.understood) return;
    if (reading.bounded_tries && PlacesOfFirstLiterals(subject, start, end) >
                                     static_cast<size_t>(regprune::kMostBoundedCharacters))
      Fail("a match holds more places of first literals than bounded tries allow");
    if (!reading.may_hold_line_feed && match.find('\n') != std::string_view::npos)
      Fail("a match holds a line feed the parser ruled out");
    // The head holds no assertion: the match alone is its whole subject.
    if (head && !head->Match(re2::StringPiece(match.data(), match.size()), 0, match.size(),
                             re2::RE2::ANCHOR_START, nullptr, 0))
      Fail("a match does not begin with a match of the bounded head");
    if (reading.first_literals.empty()) return;
    for (const std::string& literal : reading.first_literals) {
      if (match.starts_with(literal)) return;
    }
    Fail("a match begins with none of the first literals");
  }

  // Where in [start, end) of `subject` a first literal stands.
  size_t PlacesOfFirstLiterals(std::string_view subject, size_t start, size_t end) const {
    size_t places = 0;
    for (size_t at = start; at < end; ++at) {
      for (const std::string& literal : reading.first_literals) {
        if (subject.substr(at).starts_with(literal)) {
          ++places;
          break;
        }
      }
    }
    return places;
  }

  regprune::ExpressionReading reading;
  std::optional<re2::RE2> head;
};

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
  std::optional<size_t> previous_end;
  while (at <= subject.size() &&
         removal.Match(re2::StringPiece(subject.data(), subject.size()), at, subject.size(),
                       re2::RE2::UNANCHORED, found.data(), groups + 1)) {
    size_t start = found[0].data() - subject.data(), end = start + found[0].size();
    const regprune::RemovalStep step = regprune::StepRemovalSearch(subject, at, start, end, previous_end);
    at = step.next_at;
    previous_end = end;
    if (step.skipped) continue;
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
  const SelectingPremises premises(selecting);
  std::string out;
  size_t last_end = 0, at = 0, copied = 0;
  re2::StringPiece found;
  while (at <= subject.size() &&
         selecting.Match(re2::StringPiece(subject.data(), subject.size()), at, subject.size(),
                         re2::RE2::UNANCHORED, &found, 1)) {
    size_t start = found.data() - subject.data(), end = start + found.size();
    premises.Check(subject, start, end);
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
    at = regprune::NextSelectionSearch(subject, at, end);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<regprune::Match> rules;
  std::string text;
  if (!regprune::fuzzing::DecodeRulesAndText(input, rules, text)) return 0;

  CutReplay replay;
  auto out = regprune::HandleExpconf(text, rules, &replay);
  auto model = ModelRewrite(text, rules);
  if (out.ok() != model.ok()) Fail("rewriting and model disagree on success");
  if (!out.ok()) {
    if (out.error().text != model.error().text) Fail("rewriting and model disagree on the error");
    return 0;
  }
  if (out.value() != model.value()) Fail("rewriting and model disagree on the text");
  replay.CheckPassResult(out.value());
  return 0;
}
