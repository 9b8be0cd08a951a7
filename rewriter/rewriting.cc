#include "rewriting.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "match_stepping.h"
#include "matching_text.h"
#include "selecting_expression.h"
#include "utf8.h"

namespace regprune {
namespace {

using re2::RE2;
using re2::StringPiece;

StringPiece Piece(std::string_view text) { return StringPiece(text.data(), text.size()); }

// Rewrites a text in its own buffer. Every piece kept moves to the front, to
// where the output has reached, which is never past where the piece stood:
// the bytes not yet read, and the one before them that a search looks at for
// context, are left as they were until the pass has read them.
class InPlaceOutput {
 public:
  /// Where `cuts` is given, the ranges left out are added to it, in order,
  /// as long as there are no more than `most_cuts` of them; past that it is
  /// emptied, and overflowed() tells.
  explicit InPlaceOutput(std::string& text, std::vector<std::pair<size_t, size_t>>* cuts = nullptr,
                         size_t most_cuts = 0)
      : text_(text), cuts_(cuts), most_cuts_(most_cuts) {}

  /// Keeps the bytes [from, to) of the text, which follow what was kept or cut
  /// before.
  void Keep(size_t from, size_t to) {
    if (from != written_) std::memmove(text_.data() + written_, text_.data() + from, to - from);
    if (cuts_ != nullptr && from != kept_to_) Note(kept_to_, from);
    kept_to_ = to;
    written_ += to - from;
    cut_ = cut_ || from != written_ - (to - from);
  }

  bool overflowed() const { return overflowed_; }

  /// Whether any byte was left out.
  bool cut() const { return cut_; }

  /// Ends the pass, dropping what was not kept.
  void Finish() { text_.resize(written_); }

 private:
  void Note(size_t start, size_t end) {
    if (cuts_->size() < most_cuts_) {
      cuts_->emplace_back(start, end);
      return;
    }
    std::vector<std::pair<size_t, size_t>>().swap(*cuts_);
    cuts_ = nullptr;
    overflowed_ = true;
  }

  std::string& text_;
  std::vector<std::pair<size_t, size_t>>* cuts_;
  size_t most_cuts_;
  bool overflowed_ = false;
  size_t kept_to_ = 0;  // where the last piece kept ended
  size_t written_ = 0;
  bool cut_ = false;
};

// Everything one pass needs besides the text, kept across passes and spans so
// that they cost no allocation.
struct PassScratch {
  MatchingText matching;
  std::vector<StringPiece> groups;
  std::vector<std::pair<size_t, size_t>> cuts;
};

// Keeps the span [span_start, span_end) of `text` (subject offsets of
// `matching`, whose original is `text`) less the capturing groups of every
// match of `removal`, searched in the span alone. A byte is cut when it lies
// in any group that took part in its match, so nested groups, overlapping
// groups and groups that took no part are all handled. `copied_up_to` is the
// original offset up to which the text has been kept or cut.
void KeepWithoutGroups(const std::string& text, size_t span_start, size_t span_end,
                       const RE2& removal, PassScratch& scratch, InPlaceOutput& output,
                       size_t& copied_up_to, RewriteObserver* observer) {
  const MatchingText& matching = scratch.matching;
  const int group_count = removal.NumberOfCapturingGroups();
  const size_t text_end = matching.ToOriginal(span_end);
  if (group_count <= 0 || span_start == span_end) {
    output.Keep(copied_up_to, text_end);
    copied_up_to = text_end;
    return;
  }
  const std::string_view span = matching.subject().substr(span_start, span_end - span_start);
  const StringPiece span_piece = Piece(span);
  std::vector<StringPiece>& groups = scratch.groups;
  groups.resize(group_count + 1);
  std::vector<std::pair<size_t, size_t>>& cuts = scratch.cuts;

  size_t at = 0;
  std::optional<size_t> previous_end;
  while (at <= span.size()) {
    if (!removal.Match(span_piece, at, span.size(), RE2::UNANCHORED, groups.data(),
                       group_count + 1)) {
      break;
    }
    const size_t start = groups[0].data() - span.data();
    const size_t end = start + groups[0].size();
    const RemovalStep step = StepRemovalSearch(span, at, start, end, previous_end);
    at = step.next_at;
    previous_end = end;
    if (step.skipped) continue;

    cuts.clear();
    for (int g = 1; g <= group_count; ++g) {
      if (groups[g].data() == nullptr || groups[g].empty()) continue;
      size_t group_start = span_start + (groups[g].data() - span.data());
      cuts.emplace_back(group_start, group_start + groups[g].size());
    }
    std::sort(cuts.begin(), cuts.end());
    for (auto [cut_start, cut_end] : cuts) {
      size_t from = matching.ToOriginal(cut_start);
      size_t to = matching.ToOriginal(cut_end);
      if (to <= copied_up_to) continue;
      if (from > copied_up_to) {
        output.Keep(copied_up_to, from);
        copied_up_to = from;
      }
      if (observer) {
        observer->BytesCut(copied_up_to,
                           std::string_view(text).substr(copied_up_to, to - copied_up_to));
      }
      copied_up_to = to;
    }
  }
  output.Keep(copied_up_to, text_end);
  copied_up_to = text_end;
}

// One selection pass of `selecting` over `text`, rewriting it in place and
// cutting with removal expression `removal` of rule `rule` of `rules`, asked
// for only once a span needs it. `facts` are those of `text`; no match starts before
// `search_from`, an offset of the searched form of `text`. `places`, where
// given, are those of the first literals in the searched form, and `cuts`
// gets the ranges cut, up to `most_cuts` of them (see InPlaceOutput).
struct PassOutcome {
  bool cut = false;
  bool cuts_overflowed = false;
};
Result<PassOutcome> RunSelectionPass(std::string& text, const TextFacts& facts,
                                     const SelectingExpression& selecting, size_t search_from,
                                     const std::vector<size_t>* places,
                                     const CompiledRules& rules, size_t rule,
                                     size_t removal_index, PassScratch& scratch,
                                     std::vector<std::pair<size_t, size_t>>* cuts,
                                     size_t most_cuts, RewriteObserver* observer) {
  MatchingText& matching = scratch.matching;
  matching.Assign(text, facts.valid);
  const std::string_view subject = matching.subject();
  const RE2* removal = nullptr;
  InPlaceOutput output(text, cuts, most_cuts);

  size_t last_end = 0;      // in subject offsets
  size_t copied_up_to = 0;  // in text offsets
  size_t search_at = search_from;
  StringPiece found;
  SelectingExpression::Search search(selecting, subject, facts, places);
  while (search_at <= subject.size()) {
    if (!search.Next(search_at, &found)) break;
    const size_t start = found.data() - subject.data();
    const size_t end = start + found.size();
    const bool rewritten = end > last_end || start == 0;
    if (observer) {
      observer->SpanSelected(matching.ToOriginal(start), matching.ToOriginal(end), rewritten);
    }
    if (rewritten) {
      if (!removal) {
        auto compiled = rules.Removal(rule, removal_index);
        if (!compiled.ok()) return compiled.error();
        removal = compiled.value();
      }
      const size_t text_start = matching.ToOriginal(start);
      output.Keep(copied_up_to, text_start);
      copied_up_to = text_start;
      KeepWithoutGroups(text, start, end, *removal, scratch, output, copied_up_to, observer);
    }
    last_end = end;
    search_at = NextSelectionSearch(subject, search_at, end);
  }
  output.Keep(copied_up_to, text.size());
  output.Finish();
  return PassOutcome{output.cut(), output.overflowed()};
}

}  // namespace

std::string removeGroupBytes(std::string_view span, const RE2& removal) {
  std::string text(span);
  PassScratch scratch;
  scratch.matching.Assign(text, common::IsValidUtf8(text));
  InPlaceOutput output(text);
  size_t copied_up_to = 0;
  KeepWithoutGroups(text, 0, scratch.matching.subject().size(), removal, scratch, output,
                    copied_up_to, nullptr);
  output.Finish();
  return text;
}

namespace {

// Whether `table` holds, for `rule`, the literals `selecting` begins with:
// the places of the one look serve its searches only then.
bool SameFirstLiterals(const FirstLiteralTable& table, size_t rule,
                       const SelectingExpression& selecting) {
  const std::vector<uint32_t>& ids = table.rule_literals[rule];
  const std::vector<LiteralSearch>& literals = selecting.first_literals();
  if (ids.size() != literals.size()) return false;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (table.search.literals()[ids[i]] != literals[i].literal()) return false;
  }
  return true;
}

// The rules [first, last) of `rules` over `text`.
Result<std::string> RewriteRange(std::string text, const CompiledRules& rules, size_t first,
                                 size_t last, RewriteObserver* observer) {
  // The facts take a look at the whole text, which a run whose rules the
  // text cannot meet never needs.
  std::optional<TextFacts> known_facts;
  PassScratch scratch;
  // Where every rule's first literals stand, found in one look (see
  // RulePlaces); the places are offsets of the text, which are those of
  // its searched form where the text is valid UTF-8.
  std::optional<RulePlaces> places;
  if (!text.empty()) places.emplace(rules.FirstLiterals(), text, first, last);
  std::vector<std::pair<size_t, size_t>> cuts;
  for (size_t r = first; r < last; ++r) {
    // Where the selecting expression's compile fails, it fails here.
    const Result<bool> reached = rules.Reach(r, text, places ? &*places : nullptr);
    if (!reached.ok()) return reached.error();
    const size_t removal_count = rules.RemovalCount(r);
    if (removal_count == 0 || !reached.value()) {
      if (places) places->Drop(r);
      for (size_t g = 0; g < removal_count && observer; ++g) observer->PassStarted(r, g, text);
      continue;
    }
    const Result<SelectingExpression>& selecting = rules.Selecting(r);
    if (!selecting.ok()) return selecting.error();
    if (!known_facts) known_facts = TextFacts::Of(text);
    TextFacts& facts = *known_facts;
    if (places && places->Listed(r) &&
        !SameFirstLiterals(rules.FirstLiterals(), r, selecting.value())) {
      places->Drop(r);
    }
    // A rule's places may be dropped after any pass that cuts.
    auto listed = [&] { return places && places->Listed(r); };
    size_t no_match_before = 0;
    auto may_match = [&] {
      if (!listed()) return selecting.value().MayMatch(text, facts, &no_match_before);
      const std::vector<size_t>& of_rule = places->Of(r);
      no_match_before = facts.valid && !of_rule.empty() ? of_rule.front() : 0;
      return !of_rule.empty();
    };
    bool may = may_match();
    for (size_t g = 0; g < removal_count; ++g) {
      if (observer) observer->PassStarted(r, g, text);
      if (!may) continue;
      cuts.clear();
      const bool last_pass = g + 1 == removal_count;
      // The cuts are wanted only where places are kept for a pass to come.
      const bool follow_cuts = places && places->AnyListedFrom(last_pass ? r + 1 : r);
      auto pass = RunSelectionPass(
          text, facts, selecting.value(), no_match_before,
          listed() && facts.valid ? &places->Of(r) : nullptr, rules, r, g, scratch,
          follow_cuts ? &cuts : nullptr, follow_cuts ? places->MostCuts() : 0, observer);
      if (!pass.ok()) return pass.error();
      if (places && last_pass) places->Drop(r);
      if (pass.value().cut) {
        facts.AfterCut(text);
        if (pass.value().cuts_overflowed) {
          // Too many cuts to follow: the places of the passes to come are
          // found afresh, in one look.
          const bool was_listed = listed();
          places.emplace(rules.FirstLiterals(), text, r, last);
          if (!was_listed) places->Drop(r);
        } else if (follow_cuts) {
          places->AfterCut(cuts, text, r);
        }
        // The cut may have taken the literals away, or moved them; only a
        // later removal expression of this rule cares.
        if (!last_pass) may = may_match();
      }
    }
  }
  return text;
}

}  // namespace

Result<std::string> Rewrite(std::string text, const CompiledRules& rules,
                            RewriteObserver* observer) {
  return RewriteRange(std::move(text), rules, 0, rules.size(), observer);
}

Result<std::string> RewriteByRule(std::string text, const CompiledRules& rules, size_t rule) {
  return RewriteRange(std::move(text), rules, rule, rule + 1, nullptr);
}

Result<std::string> HandleExpconf(std::string text, const std::vector<Match>& rules,
                                  RewriteObserver* observer) {
  // One text: most rules cannot touch it, and need not be compiled; those
  // that do search it learn how only then.
  return Rewrite(std::move(text),
                 CompiledRules(rules, SelectingExpression::Reading::kSearchFactsWhenSearched,
                               CompiledRules::Compiling::kWhenTheTextMayMatch),
                 observer);
}

}  // namespace regprune
