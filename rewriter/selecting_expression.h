// A rule's selecting expression, with the literals any match of it must hold.
//
//   Result<SelectingExpression> selecting =
//       SelectingExpression::Compile("cudaMemcpy\\(([^)]*)\\)");
//   const TextFacts facts = TextFacts::Of(text);
//   re2::StringPiece found;
//   SelectingExpression::Search search(selecting.value(), text, facts);
//   if (selecting.value().MayMatch(text, facts) && search.Next(0, &found)) ...
//
// The engine's prefilter gives the literals ("atoms") that every match
// contains, combined by and/or. A text lacking them cannot hold a match, so a
// pass over it can be skipped without a search: most files meet most porting
// rules that way. An expression without usable atoms may always match.
//
// A search gives the engine less to read (see SearchPlan) and still finds
// exactly the match a search of the whole subject would. That rests on four
// premises, each pinned by tests:
//
//  1. The engine judges \b, ^, $ and the other assertions against the whole
//     subject even when it searches only [begin, end) of it: the bytes before
//     and after are context. (SelectingExpression.EngineJudgesAssertionsAgainstTheWholeSubject;
//     rewriting cases WordBoundaryLooksBeforeSearchPosition,
//     WordBoundaryAfterALineFeed, SelectingCaretAnchorsToTextStart.)
//  2. The leftmost-first match is the one with the earliest start, and among
//     those the one the engine prefers; an anchored try at a place gives the
//     preferred match starting there. So the first place where a try
//     succeeds, all earlier places having failed or held no candidate,
//     holds the match. (Rewriting cases AnchoredTriesAtEachFirstLiteral,
//     ManyFailedTriesThenAMatch.)
//  3. No match starts before the next place of a literal every match begins
//     with, and none before the line of the next place of a literal every
//     one-line match holds. The literals come from ReadExpression, checked
//     against the engine's count of groups and bounds on its matches.
//     (Readings.ReadsEachConstruct; rewriting cases
//     PosixClassThenParenthesisInBrackets, LiteralStartOnALineWithoutAMatch,
//     MatchBeginsBeforeTheInnerLiteral.) Where a search is given the places
//     of the first literals, found once for all rules and kept through the
//     cuts of the passes before it, they are every such place
//     (RulePlaces.AgreeWithAFreshLookAfterEveryCut; rewriting cases
//     LiteralJoinedByAnEarlierCut, LiteralBrokenByAnEarlierCut,
//     LiteralJoinedByTheRulesOwnEarlierPass, MoreCutsThanAreFollowed).
//  4. No match of an expression that ReadExpression finds cannot hold a line
//     feed holds one, so it lies inside one line. (Rewriting test
//     ConstructsThatMatchALineFeedAreSearchedAcrossLines; rewriting cases
//     InnerLiteralOnALineWithoutAMatch, TwoMatchesOnOneLine.)
//
// Anchored tries cost little where they fail early, and each reads at most
// the longest beginning of a match standing at its place, and one byte more.
// Where every repetition without a bound repeats one character that is no
// first literal's first byte, such a beginning holds few places of first
// literals, so the tries read each byte of the text a bounded number of
// times, however many fail (ExpressionReading::bounded_tries; a character
// that folds to a first byte, as U+212A does to k, counts as one:
// ExpressionSyntax.BoundedTriesKnowTheCaseFoldPartnersOfFirstBytes, and the
// fuzz target counts the places of first literals in each match). Elsewhere a
// failed try may read to the end of the text, and a pass allows only so many
// failures before the engine reads on unanchored; a place where the bounded
// head does not match (every match begins with a match of it) holds no
// match and spends none of that budget. (Plans.EachWayEngagesWhereItShould;
// rewriting cases HeadRulesOutTriesThenAMatch, BudgetSpentThenAMatch; the
// fuzz target checks every match of its model against the head.)
//
// Where a premise cannot be shown for an expression, its plan is kAnywhere:
// the plain search (so for one nested too deeply to read:
// ExpressionSyntax.DeepAndLongExpressionsAreReadOrLeftUnsure). The
// differential fuzz target checks every match of its model against 3 and 4.
// Plans.EachWayEngagesWhereItShould shows which plan each shape of
// expression gets.
#pragma once

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "literal_search.h"
#include "once.h"
#include "result.h"

namespace regprune {

struct ExpressionReading;

/// What the atom search needs to know of a text, learnt in one look at it.
struct TextFacts {
  /// Well-formed UTF-8 (else it is searched through U+FFFD substitutes).
  bool valid = true;
  /// Holds U+212A or U+017F, the only characters beyond ASCII that the
  /// engine's case folding matches with ASCII letters (k and s).
  bool has_ascii_fold_partners = false;

  static TextFacts Of(std::string_view text);

  /// The facts once a pass has cut bytes out of the text, which is now
  /// `text`. Cutting whole characters out of a valid text leaves it valid
  /// and makes no new character, so its facts hold; an invalid text is
  /// looked at again, since the bytes on either side of a cut may join into
  /// a character. (The searched form of the text, the shadow of an invalid
  /// one, is made afresh by each pass from these facts.)
  void AfterCut(std::string_view text) {
    if (!valid) *this = Of(text);
  }
};

/// How the searches of a pass find their matches, for tests and tools to
/// see; each way rests on premises stated above.
struct SearchPlan {
  enum Start {
    /// The engine reads from where the search begins.
    kAnywhere,
    /// Every match begins with one of `literals`: the engine starts where
    /// one next stands.
    kFirstLiterals,
    /// Every match holds `literals[0]` (in either case) and lies in one
    /// line: the engine reads the next line that holds it.
    kInnerLiteral,
  };
  Start start = kAnywhere;
  std::vector<std::string> literals;
  /// No match holds a line feed: a failed try moves on to the next line.
  bool one_line = false;
  /// kFirstLiterals without one_line: the engine is tried anchored at each
  /// place of a literal.
  bool anchored = false;
  /// Anchored tries whose failures may each read far (see
  /// ExpressionReading::bounded_tries): once too many have failed in a
  /// pass, the engine reads on unanchored.
  bool budgeted = false;
  /// Budgeted: an expression (see ExpressionReading::bounded_head) tried
  /// first at a place, once a try has failed, so that a try that cannot
  /// succeed costs no budget. Empty where there is none.
  std::string head;
};

class SelectingExpression {
 public:
  /// When what only a search needs (whether a match can hold a line feed,
  /// how far failed tries read, the bounded head) is learnt: with the rest,
  /// in the one reading of the expression, for an expression that searches
  /// many texts; or at the first search, for one text that most rules never
  /// search (a second reading, of the rules that search).
  enum class Reading { kWhole, kSearchFactsWhenSearched };

  /// Compiles `source`; fails as CompileExpression does, with the same text.
  static Result<SelectingExpression> Compile(std::string_view source,
                                             Reading reading = Reading::kWhole);

  /// The compiled expression.
  const re2::RE2& regexp() const { return atoms_->filter->GetRE2(0); }

  /// False only when no match of the expression can exist in `text`, whose
  /// facts are `facts`. Where `no_match_before` is given, it is set to an
  /// offset of `text` before which no match starts: where the first literal
  /// first stands in a valid text, so that a pass need not look for it
  /// again; else 0.
  bool MayMatch(std::string_view text, const TextFacts& facts,
                size_t* no_match_before = nullptr) const;

  /// How a search over a text whose facts are `facts` goes.
  ///
  /// A compiled expression is read-only after Compile, but for the engine's
  /// own caches and the literals MayMatch compiles once, both safe across
  /// threads: one expression may search many texts at once.
  SearchPlan Plan(const TextFacts& facts) const;

  /// The literals every match begins with (none where a match may begin
  /// otherwise), as ReadExpression reads them.
  const std::vector<LiteralSearch>& first_literals() const { return first_literals_; }

  /// The searches of one pass over `subject`, the searched form of a text
  /// whose facts are `facts`, in order: each begins at or after where the
  /// one before it began. `selecting` and `subject` must outlive the search.
  ///
  /// The engine is given less to read where the expression allows: where
  /// every match begins with one of a few literals, a search begins where
  /// one of them next stands; where no match can hold a line feed, it reads
  /// only the line that holds the literal (or a literal every match
  /// contains), and moves on to the next such line when that one holds no
  /// match. What is known of the expression comes from ReadExpression.
  class Search {
   public:
    /// Where `first_literal_places` is given, it holds every place, in
    /// order, where a first literal stands in `subject` (see RulePlaces),
    /// and a search that starts at first literals takes them from it rather
    /// than looking for them; it must outlive the search.
    Search(const SelectingExpression& selecting, std::string_view subject, const TextFacts& facts,
           const std::vector<size_t>* first_literal_places = nullptr);

    /// The match the engine finds searching the subject from `from` to its
    /// end (the text before `from` being context), into `found`; false
    /// where it finds none.
    bool Next(size_t from, re2::StringPiece* found);

   private:
    // The first place at or after `from` where a first literal stands.
    size_t NextFirstLiteral(size_t from);
    // Where the line that holds `at` begins, or `from` if that is later.
    size_t LineStartAfter(size_t from, size_t at) const;
    // Where the line that holds `at` ends: its line feed, or the end.
    size_t LineEnd(size_t at);

    // Failed anchored tries a budgeted pass may make before it reads on
    // with the engine unanchored: a failed try may read far, and many of
    // them over the same stretch would cost that stretch many times over.
    // A match earns more.
    static constexpr int kAnchoredTries = 32;
    static constexpr int kAnchoredRefill = 8;

    const SelectingExpression& selecting_;
    std::string_view subject_;
    const SearchPlan plan_;
    int anchored_failures_left_ = kAnchoredTries;
    // The last try failed: the head is tried before the next.
    bool after_failure_ = false;
    const re2::RE2* head_ = nullptr;
    const LiteralSearch* inner_literal_ = nullptr;
    const std::vector<size_t>* places_ = nullptr;
    size_t next_place_ = 0;  // no place before it is at or after the last `from`
    // No line feed stands in [feed_known_from_, next_feed_).
    size_t feed_known_from_ = 1;
    size_t next_feed_ = 0;
  };

 private:
  SelectingExpression() = default;

  // The prefilter's atoms, and what is searched for them. Where the first
  // literals rule out most texts, learnt only once a text holds one (the
  // filter compiles its prefilter then).
  struct Atoms {
    Once learnt;
    std::unique_ptr<re2::FilteredRE2> filter;
    std::vector<std::string> atoms;  // lower case, as the prefilter gives them
    std::vector<LiteralSearch> searches;
    int required = -1;  // an atom every match holds, if there is one
    // For atoms a byte search cannot look for: each searched as a
    // case-insensitive literal by the engine itself, compiled when first
    // needed. Searches on other threads may ask for the same one, hence the
    // flag each.
    struct EngineLiteral {
      Once compiled;
      std::unique_ptr<re2::RE2> regexp;
    };
    std::unique_ptr<EngineLiteral[]> engine_literals;  // one per atom
    /// Learns them from `filter`, which holds the expression alone.
    void Learn();
  };
  const Atoms& AtomsOf() const;

  std::unique_ptr<Atoms> atoms_;  // its filter holds the compiled expression
  std::vector<LiteralSearch> first_literals_;  // every match begins with one
  // Whether no match can hold a line feed, and how far failed tries read:
  // learnt with the first literals, or at the first search (once, whichever
  // thread asks first).
  struct SearchFacts {
    Once learnt;
    bool one_line = false;
    bool bounded_tries = false;
    std::unique_ptr<re2::RE2> bounded_head;  // null where there is none
  };
  const SearchFacts& Facts() const;
  void Learn(const ExpressionReading& reading) const;
  std::unique_ptr<SearchFacts> search_facts_;
};

}  // namespace regprune
