// A rule set compiled once and applied to many texts, or compiled only as
// far as one text needs.
//
//   const CompiledRules compiled(rules);
//   for (std::string& text : texts) Result<std::string> out = Rewrite(std::move(text), compiled);
//
// Every selecting expression is compiled and read here, with what its
// searches learn of it (see SelectingExpression); or, for one text
// (Compiling::kWhenTheTextMayMatch), only once a rewriting reaches its rule
// and finds that the text may hold a match (see Reach). A removal expression
// is compiled the first time a span needs it, once for the whole set. An
// expression that does not compile is held as its error, which a rewriting
// meets where it would have compiled the expression: a selecting expression
// when its rule is reached, a removal expression when a pass first needs it.
// So a bad removal expression in a rule that selects nothing in a text is
// not noticed over that text, as HandleExpconf has always behaved.
//
// Compiled lazily, a rule reached is first checked (CheckExpression: the
// engine's parser, and a compile only where the expression's shape cannot
// show that its program fits), at the point where it would have been
// compiled, so its error shows at the same step, before anything of a later
// rule, as it would from a compile. Only then is the text looked at: a text
// that holds none of the literals every match begins with cannot hold a
// match (premise 3 of SelectingExpression; ReadFirstLiterals reads them as
// ReadExpression does, without the check of the count of groups against a
// compile: Readings.ReadsEachConstruct and
// ExpressionSyntax.DeepAndLongExpressionsAreReadOrLeftUnsure pin that they
// agree), so the rule is passed over uncompiled. Tests: rewriting's
// CompileFailures cases BadSelectingWhoseLiteralTheTextLacks,
// SkippedBadRuleBeforeABadRemoval, TooLargeWhoseLiteralTheTextLacks.
//
// Safe to share between threads: after construction only the lazy compiles
// and readings and the engine's caches change, each guarded.
#pragma once

#include <re2/re2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expconf.h"
#include "literal_search.h"
#include "once.h"
#include "result.h"
#include "rule_places.h"
#include "selecting_expression.h"

namespace regprune {

class CompiledRules {
 public:
  /// When the selecting expressions are compiled: all of them here, for a
  /// set applied to many texts; or each only for a text that may hold one
  /// of its matches, for one text, which most rules cannot touch.
  enum class Compiling { kAll, kWhenTheTextMayMatch };

  /// `reading`: see SelectingExpression::Reading; the default suits a set
  /// applied to many texts.
  explicit CompiledRules(
      const std::vector<Match>& rules,
      SelectingExpression::Reading reading = SelectingExpression::Reading::kWhole,
      Compiling compiling = Compiling::kAll);

  /// The number of rules.
  std::size_t size() const { return rules_.size(); }

  /// Whether rule `rule` needs its selecting expression compiled for
  /// `text`, or the expression's compile error, which is found without
  /// compiling it where that can be told (CheckExpression). False only
  /// where the expression compiles and `text` holds none of the literals
  /// every match of it begins with, read off the expression's text
  /// (ReadFirstLiterals); always true for a set compiled whole. Where
  /// `places` lists the rule, its places tell whether the text holds one.
  Result<bool> Reach(std::size_t rule, std::string_view text,
                     const RulePlaces* places = nullptr) const;

  /// The literals every match of each rule begins with, as
  /// ReadFirstLiterals reads them, ready for one look at a text; built at
  /// the first call (from any thread).
  const FirstLiteralTable& FirstLiterals() const;

  /// Rule `rule`'s selecting expression, or its compile error; compiled at
  /// the first call (from any thread) where the set is compiled lazily.
  const Result<SelectingExpression>& Selecting(std::size_t rule) const;

  /// How many removal expressions rule `rule` has.
  std::size_t RemovalCount(std::size_t rule) const { return rules_[rule]->removals.size(); }

  /// Removal expression `removal` of rule `rule`, compiled at the first call
  /// (from any thread), or its compile error.
  Result<const re2::RE2*> Removal(std::size_t rule, std::size_t removal) const;

 private:
  struct LazyRemoval {
    explicit LazyRemoval(std::string source) : source(std::move(source)) {}
    std::string source;
    Once compiled;
    std::unique_ptr<re2::RE2> regexp;  // null where it does not compile
    Error error;
  };
  // What a lazily compiled rule knows before it compiles: whether it
  // compiles at all, and its first literals made ready to look for, for a
  // text whose places are not kept.
  struct Gate {
    Once read;
    Result<Done> compiles = Done{};
    Once searches_made;
    std::vector<LiteralSearch> first_literals;  // the rule's, ready to look for
  };
  struct Rule {
    std::string source;
    Once literals_read;
    std::vector<std::string> first_literals;
    Once compiled;
    std::optional<Result<SelectingExpression>> selecting;
    std::unique_ptr<Gate> gate;  // null where the set is compiled whole
    std::vector<std::unique_ptr<LazyRemoval>> removals;
  };
  const Result<SelectingExpression>& SelectingOf(Rule& rule) const;
  const std::vector<std::string>& FirstLiteralsOf(Rule& rule) const;

  SelectingExpression::Reading reading_;
  // Rules move while the set is built; their once flags do not.
  std::vector<std::unique_ptr<Rule>> rules_;
  struct Table {
    Once built;
    FirstLiteralTable table;
  };
  std::unique_ptr<Table> table_ = std::make_unique<Table>();
};

}  // namespace regprune
