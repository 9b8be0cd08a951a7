#include "compiled_rules.h"

#include <utility>

#include "expression.h"

namespace regprune {

CompiledRules::CompiledRules(const std::vector<Match>& rules, SelectingExpression::Reading reading) {
  rules_.reserve(rules.size());
  for (const Match& rule : rules) {
    Rule compiled{SelectingExpression::Compile(rule.Expstr, reading), {}};
    compiled.removals.reserve(rule.GroupRemove.size());
    for (const std::string& removal : rule.GroupRemove) {
      compiled.removals.push_back(std::make_unique<LazyRemoval>(removal));
    }
    rules_.push_back(std::move(compiled));
  }
}

Result<const re2::RE2*> CompiledRules::Removal(std::size_t rule, std::size_t removal) const {
  LazyRemoval& lazy = *rules_[rule].removals[removal];
  std::call_once(lazy.compiled, [&lazy] {
    Result<std::unique_ptr<re2::RE2>> compiled = CompileExpression(lazy.source);
    if (compiled.ok()) {
      lazy.regexp = std::move(compiled.value());
    } else {
      lazy.error = compiled.error();
    }
  });
  if (!lazy.regexp) return lazy.error;
  return lazy.regexp.get();
}

}  // namespace regprune
