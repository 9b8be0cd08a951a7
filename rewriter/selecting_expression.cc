#include "selecting_expression.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "expression.h"
#include "expression_syntax.h"
#include "utf8.h"

namespace regprune {
namespace {

// Atoms shorter than this are too common to rule out anything.
constexpr int kMinAtomLength = 3;

enum class AtomSearch { kBytes, kEngine, kAssumePresent };

// How an atom can be looked for in a text. A plain ASCII search misses the
// non-ASCII case partners of k and s, and an atom beyond ASCII needs Unicode
// case folding: the engine searches those. An atom holding U+FFFD may stand
// in the searched text for bytes that the original does not hold.
AtomSearch HowToSearch(std::string_view atom, const TextFacts& facts) {
  if (!facts.valid && atom.find("\xEF\xBF\xBD") != std::string_view::npos) {
    return AtomSearch::kAssumePresent;
  }
  for (char c : atom) {
    if (static_cast<unsigned char>(c) >= 0x80) return AtomSearch::kEngine;
    if (facts.has_ascii_fold_partners && (c == 'k' || c == 's')) return AtomSearch::kEngine;
  }
  return AtomSearch::kBytes;
}

}  // namespace

void SelectingExpression::Learn(const ExpressionReading& reading) const {
  search_facts_->one_line = !reading.may_hold_line_feed;
  search_facts_->bounded_tries = reading.bounded_tries;
  if (!reading.bounded_head.empty()) {
    auto head = std::make_unique<re2::RE2>(reading.bounded_head, re2::RE2::Quiet);
    if (head->ok()) search_facts_->bounded_head = std::move(head);
  }
}

const SelectingExpression::SearchFacts& SelectingExpression::Facts() const {
  search_facts_->learnt.Call([this] { Learn(ReadExpression(regexp().pattern(), regexp())); });
  return *search_facts_;
}

void SelectingExpression::Atoms::Learn() {
  filter->Compile(&atoms);
  for (const std::string& atom : atoms)
    searches.emplace_back(atom, LiteralSearch::kIgnoreAsciiCase);
  engine_literals = std::make_unique<EngineLiteral[]>(atoms.size());
  // An atom is one that every match holds when the prefilter rules a match
  // out once that atom alone is missing. The longest tells the most.
  std::vector<int> all_but_one;
  std::vector<int> potential;
  for (size_t i = 0; i < atoms.size(); ++i) {
    all_but_one.clear();
    for (size_t j = 0; j < atoms.size(); ++j) {
      if (j != i) all_but_one.push_back(static_cast<int>(j));
    }
    filter->AllPotentials(all_but_one, &potential);
    if (!potential.empty()) continue;
    if (required < 0 || atoms[i].size() > atoms[required].size()) required = static_cast<int>(i);
  }
}

const SelectingExpression::Atoms& SelectingExpression::AtomsOf() const {
  atoms_->learnt.Call([this] { atoms_->Learn(); });
  return *atoms_;
}

Result<SelectingExpression> SelectingExpression::Compile(std::string_view source, Reading when) {
  SelectingExpression selecting;
  selecting.atoms_ = std::make_unique<Atoms>();
  Atoms& atoms = *selecting.atoms_;
  atoms.filter = std::make_unique<re2::FilteredRE2>(kMinAtomLength);
  int id = 0;
  re2::StringPiece piece(source.data(), source.size());
  if (atoms.filter->Add(piece, re2::RE2::Quiet, &id) != re2::RE2::NoError) {
    // The filter keeps only the error code; compiling again gives the text.
    return CompileExpression(source).error();
  }
  // One reading gives all the search learns of the expression, the \C
  // refusal included; or all but what only a search needs.
  const bool whole = when == Reading::kWhole;
  const ExpressionReading reading = ReadExpression(source, selecting.regexp(), whole);
  if (reading.any_byte) return Error{CompileErrorText(source, kAnyByteRefusal)};
  selecting.search_facts_ = std::make_unique<SearchFacts>();
  if (whole) selecting.search_facts_->learnt.Call([&] { selecting.Learn(reading); });
  for (const std::string& literal : reading.first_literals) {
    selecting.first_literals_.emplace_back(literal, LiteralSearch::kExact);
  }
  // Without first literals the atoms rule texts out; with them, they are
  // wanted only once a search may take the inner literal.
  if (whole || selecting.first_literals_.empty()) selecting.AtomsOf();
  return selecting;
}

SearchPlan SelectingExpression::Plan(const TextFacts& facts) const {
  const SearchFacts& learnt = Facts();
  SearchPlan plan;
  plan.one_line = learnt.one_line;
  // The inner literal serves only a search of one line at a time: an
  // expression whose matches may span lines need not learn its atoms.
  const Atoms* atoms = plan.one_line ? &AtomsOf() : nullptr;
  const bool inner_usable = atoms != nullptr && atoms->required >= 0 &&
                            HowToSearch(atoms->atoms[atoms->required], facts) == AtomSearch::kBytes;
  size_t shortest_first = std::string::npos;
  for (const LiteralSearch& literal : first_literals_) {
    shortest_first = std::min(shortest_first, literal.literal().size());
  }
  // Where both are known, the longer literal is likely the rarer one.
  if (!first_literals_.empty() &&
      !(inner_usable && atoms->atoms[atoms->required].size() > shortest_first)) {
    plan.start = SearchPlan::kFirstLiterals;
    for (const LiteralSearch& literal : first_literals_) plan.literals.push_back(literal.literal());
    plan.anchored = !plan.one_line;
    plan.budgeted = plan.anchored && !learnt.bounded_tries;
    if (plan.budgeted && learnt.bounded_head) plan.head = learnt.bounded_head->pattern();
  } else if (inner_usable) {
    plan.start = SearchPlan::kInnerLiteral;
    plan.literals.push_back(atoms->atoms[atoms->required]);
  }
  return plan;
}

SelectingExpression::Search::Search(const SelectingExpression& selecting, std::string_view subject,
                                    const TextFacts& facts,
                                    const std::vector<size_t>* first_literal_places)
    : selecting_(selecting),
      subject_(subject),
      plan_(selecting.Plan(facts)),
      places_(first_literal_places) {
  if (plan_.start == SearchPlan::kInnerLiteral) {
    inner_literal_ = &selecting.AtomsOf().searches[selecting.AtomsOf().required];
  }
  if (!plan_.head.empty()) head_ = selecting.Facts().bounded_head.get();
}

size_t SelectingExpression::Search::NextFirstLiteral(size_t from) {
  if (places_ != nullptr) {
    // Each search begins at or after where the one before it began.
    const std::vector<size_t>& places = *places_;
    while (next_place_ < places.size() && places[next_place_] < from) ++next_place_;
    return next_place_ < places.size() ? places[next_place_] : std::string_view::npos;
  }
  return LiteralSearch::FindAny(selecting_.first_literals_, subject_, from);
}

size_t SelectingExpression::Search::LineStartAfter(size_t from, size_t at) const {
  const void* feed = memrchr(subject_.data() + from, '\n', at - from);
  return feed == nullptr ? from : static_cast<const char*>(feed) - subject_.data() + 1;
}

size_t SelectingExpression::Search::LineEnd(size_t at) {
  // Searches go forward through the subject; on a long line many of them
  // end at the same line feed, which is looked for once.
  if (at < feed_known_from_ || at > next_feed_) {
    const void* feed = std::memchr(subject_.data() + at, '\n', subject_.size() - at);
    next_feed_ =
        feed == nullptr ? subject_.size() : static_cast<const char*>(feed) - subject_.data();
    feed_known_from_ = at;
  }
  return next_feed_;
}

bool SelectingExpression::Search::Next(size_t from, re2::StringPiece* found) {
  const re2::StringPiece piece(subject_.data(), subject_.size());
  const re2::RE2& regexp = selecting_.regexp();
  const size_t size = subject_.size();
  for (;;) {
    switch (plan_.start) {
      case SearchPlan::kAnywhere:
        return regexp.Match(piece, from, size, re2::RE2::UNANCHORED, found, 1);
      case SearchPlan::kFirstLiterals: {
        // No match starts before the next first literal (premise 3).
        const size_t candidate = NextFirstLiteral(from);
        if (candidate == std::string_view::npos) return false;
        if (plan_.one_line) {
          // The match lies in the candidate's line (premise 4); none begins
          // at a line feed, so a line without one is passed over whole.
          const size_t end = LineEnd(candidate);
          if (regexp.Match(piece, candidate, end, re2::RE2::UNANCHORED, found, 1)) return true;
          if (end == size) return false;
          from = end + 1;
          continue;
        }
        if (!plan_.budgeted || anchored_failures_left_ > 0) {
          // A first literal is ASCII: the next character starts after its
          // first byte.
          from = candidate + 1;
          // Where tries fail, most fail early: the head shows those at a
          // cost the budget need not count.
          if (after_failure_ && head_ != nullptr &&
              !head_->Match(piece, candidate, size, re2::RE2::ANCHOR_START, nullptr, 0)) {
            continue;
          }
          // The earliest candidate where a match starts holds the leftmost
          // match (premise 2); the engine tried there alone reads only as
          // far as a match starting there could reach.
          if (regexp.Match(piece, candidate, size, re2::RE2::ANCHOR_START, found, 1)) {
            anchored_failures_left_ += kAnchoredRefill;
            after_failure_ = false;
            return true;
          }
          --anchored_failures_left_;
          after_failure_ = true;
          continue;
        }
        return regexp.Match(piece, candidate, size, re2::RE2::UNANCHORED, found, 1);
      }
      case SearchPlan::kInnerLiteral: {
        // A match holds the literal and lies in one line (premises 3, 4).
        const size_t at = inner_literal_->Find(subject_, from);
        if (at == std::string_view::npos) return false;
        const size_t end = LineEnd(at);
        if (regexp.Match(piece, LineStartAfter(from, at), end, re2::RE2::UNANCHORED, found, 1)) {
          return true;
        }
        if (end == size) return false;
        from = end + 1;
        continue;
      }
    }
  }
}

TextFacts TextFacts::Of(std::string_view text) {
  TextFacts facts;
  // ASCII up to there: a character ends where it ends.
  const std::string_view rest = text.substr(common::AsciiPrefixLength(text));
  if (rest.empty()) return facts;
  facts.valid = common::IsValidUtf8(rest);
  facts.has_ascii_fold_partners = rest.find("\xE2\x84\xAA") != std::string_view::npos ||
                                  rest.find("\xC5\xBF") != std::string_view::npos;
  return facts;
}

bool SelectingExpression::MayMatch(std::string_view text, const TextFacts& facts,
                                   size_t* no_match_before) const {
  if (no_match_before != nullptr) *no_match_before = 0;
  // The first literals are few looks, and tell more than the atoms. They
  // are ASCII, so they stand in the searched text wherever they stand in
  // the original (at another offset, where it is a shadow).
  if (!first_literals_.empty()) {
    const size_t first = LiteralSearch::FindAny(first_literals_, text, 0);
    if (first == std::string_view::npos) return false;
    if (no_match_before != nullptr && facts.valid) *no_match_before = first;
    return true;
  }
  const Atoms& atoms = AtomsOf();
  if (atoms.atoms.empty()) return true;
  std::vector<int> present;
  for (size_t i = 0; i < atoms.atoms.size(); ++i) {
    bool found = true;
    switch (HowToSearch(atoms.atoms[i], facts)) {
      case AtomSearch::kBytes:
        found = atoms.searches[i].Find(text, 0) != std::string_view::npos;
        break;
      case AtomSearch::kEngine: {
        Atoms::EngineLiteral& literal = atoms.engine_literals[i];
        literal.compiled.Call([&] {
          re2::RE2::Options options(re2::RE2::Quiet);
          options.set_literal(true);
          options.set_case_sensitive(false);
          literal.regexp = std::make_unique<re2::RE2>(atoms.atoms[i], options);
        });
        found = !literal.regexp->ok() ||
                re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *literal.regexp);
        break;
      }
      case AtomSearch::kAssumePresent:
        break;
    }
    if (found) present.push_back(static_cast<int>(i));
  }
  std::vector<int> potential;
  atoms.filter->AllPotentials(present, &potential);
  return !potential.empty();
}

}  // namespace regprune
