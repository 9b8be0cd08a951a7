/*
 * Keeps one Rule per Match, with its source and lazy slots, each filled at most once under a Once
 * guard so that threads share one compile or reading. With kAll the constructor compiles every
 * selecting expression and leaves the gate null. Otherwise each rule gets a Gate, and Reach first
 * checks the expression and then looks for its first literals in the text before anything compiles
 * it. Removal expressions and the first-literal table are built on first request in both modes.
 */
#include "compiled_rules.h"

#include <algorithm>
#include <utility>

#include "expression.h"
#include "expression_syntax.h"

namespace regprune {

CompiledRules::CompiledRules(const std::vector<Match>& rules, SelectingExpression::Reading reading,
                             Compiling compiling)
    : reading_(reading) {
  rules_.reserve(rules.size());
  for (const Match& match : rules) {
    auto rule = std::make_unique<Rule>();
    rule->source = match.Expstr;
    if (compiling == Compiling::kAll) {
      (void)SelectingOf(*rule);
    } else {
      // A non-null gate is what marks a rule as lazy; Reach tells the two modes apart by it.
      rule->gate = std::make_unique<Gate>();
    }
    rule->removals.reserve(match.GroupRemove.size());
    for (const std::string& removal : match.GroupRemove) {
      rule->removals.push_back(std::make_unique<LazyRemoval>(removal));
    }
    rules_.push_back(std::move(rule));
  }
}

const Result<SelectingExpression>& CompiledRules::Selecting(std::size_t rule) const {
  return SelectingOf(*rules_[rule]);
}

const Result<SelectingExpression>& CompiledRules::SelectingOf(Rule& rule) const {
  // The Result is emplaced into an optional inside the once call. After Call returns it is always
  // set, so the dereference holds.
  rule.compiled.Call([&] {
    rule.selecting.emplace(SelectingExpression::Compile(rule.source, reading_));
  });
  return *rule.selecting;
}

const std::vector<std::string>& CompiledRules::FirstLiteralsOf(Rule& rule) const {
  rule.literals_read.Call([&] { rule.first_literals = ReadFirstLiterals(rule.source); });
  return rule.first_literals;
}

const FirstLiteralTable& CompiledRules::FirstLiterals() const {
  // Literals are gathered in rule order, so entry i of the table's input belongs to rule i.
  table_->built.Call([this] {
    std::vector<std::vector<std::string>> literals;
    literals.reserve(rules_.size());
    for (const std::unique_ptr<Rule>& rule : rules_) literals.push_back(FirstLiteralsOf(*rule));
    table_->table = FirstLiteralTable::Of(literals);
  });
  return table_->table;
}

Result<bool> CompiledRules::Reach(std::size_t rule, std::string_view text,
                                  const RulePlaces* places) const {
  Rule& reached = *rules_[rule];
  // With no gate the set was compiled whole, so Reach only passes on a compile error and is
  // otherwise true.
  if (!reached.gate) {
    const Result<SelectingExpression>& selecting = Selecting(rule);
    if (!selecting.ok()) return selecting.error();
    return true;
  }
  Gate& gate = *reached.gate;
  // The check runs once per rule, and later texts reuse its result.
  gate.read.Call([&] { gate.compiles = CheckExpression(reached.source); });
  if (!gate.compiles.ok()) return gate.compiles.error();
  const std::vector<std::string>& literals = FirstLiteralsOf(reached);
  // A rule with no literals read gives no way to rule a text out, so it is reached.
  if (literals.empty()) return true;
  // A listed rule is answered from its places alone: true exactly when it has at least one.
  if (places != nullptr && places->Listed(rule)) return !places->Of(rule).empty();
  // A text shorter than every literal holds none; else the literals are
  // looked for (made ready once, for texts whose places are not kept).
  size_t shortest = literals.front().size();
  // For example, with literals "ab" and "xyz" the shortest is 2, so a 1-byte text returns false
  // without a search.
  for (const std::string& literal : literals) shortest = std::min(shortest, literal.size());
  if (text.size() < shortest) return false;
  gate.searches_made.Call([&] {
    gate.first_literals.reserve(literals.size());
    for (const std::string& literal : literals) {
      gate.first_literals.emplace_back(literal, LiteralSearch::kExact);
    }
  });
  // The literals are ASCII: they stand in the text wherever they stand in
  // its searched form, a shadow included.
  return LiteralSearch::FindAny(gate.first_literals, text, 0) != std::string_view::npos;
}

Result<const re2::RE2*> CompiledRules::Removal(std::size_t rule, std::size_t removal) const {
  LazyRemoval& lazy = *rules_[rule]->removals[removal];
  // A failed compile keeps its error, and later calls return that error without compiling again.
  lazy.compiled.Call([&lazy] {
    Result<std::unique_ptr<re2::RE2>> compiled = CompileExpression(lazy.source);
    if (compiled.ok()) {
      lazy.regexp = std::move(compiled.value());
    } else {
      lazy.error = compiled.error();
    }
  });
  // A null regexp means the compile failed, so the stored error is returned.
  if (!lazy.regexp) return lazy.error;
  return lazy.regexp.get();
}

}  // namespace regprune
