// A rule set compiled once and applied to many texts.
//
//   const CompiledRules compiled(rules);
//   for (std::string& text : texts) Result<std::string> out = Rewrite(std::move(text), compiled);
//
// Every selecting expression is compiled and read here, with what its
// searches learn of it (see SelectingExpression). A removal expression is
// compiled the first time a span needs it, once for the whole set. An
// expression that does not compile is held as its error, which a rewriting
// meets where it would have compiled the expression: a selecting expression
// when its rule is reached, a removal expression when a pass first needs it.
// So a bad removal expression in a rule that selects nothing in a text is
// not noticed over that text, as HandleExpconf has always behaved.
//
// Safe to share between threads: after construction only the removal
// expressions' first compiles and the engine's caches change, each guarded.
#pragma once

#include <re2/re2.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "expconf.h"
#include "result.h"
#include "selecting_expression.h"

namespace regprune {

class CompiledRules {
 public:
  /// `reading`: see SelectingExpression::Reading; the default suits a set
  /// applied to many texts.
  explicit CompiledRules(const std::vector<Match>& rules,
                         SelectingExpression::Reading reading = SelectingExpression::Reading::kWhole);

  /// The number of rules.
  std::size_t size() const { return rules_.size(); }

  /// Rule `rule`'s selecting expression, or its compile error.
  const Result<SelectingExpression>& Selecting(std::size_t rule) const {
    return rules_[rule].selecting;
  }

  /// How many removal expressions rule `rule` has.
  std::size_t RemovalCount(std::size_t rule) const { return rules_[rule].removals.size(); }

  /// Removal expression `removal` of rule `rule`, compiled at the first call
  /// (from any thread), or its compile error.
  Result<const re2::RE2*> Removal(std::size_t rule, std::size_t removal) const;

 private:
  struct LazyRemoval {
    explicit LazyRemoval(std::string source) : source(std::move(source)) {}
    std::string source;
    std::once_flag compiled;
    std::unique_ptr<re2::RE2> regexp;  // null where it does not compile
    Error error;
  };
  struct Rule {
    Result<SelectingExpression> selecting;
    std::vector<std::unique_ptr<LazyRemoval>> removals;
  };
  std::vector<Rule> rules_;
};

}  // namespace regprune
