#include "rule_file_check.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "empty_match.h"
#include "expression.h"
#include "key_suggestion.h"
#include "selecting_expression.h"

namespace regprune::check {
namespace {

constexpr std::string_view kMatchKeys[] = {"expstr", "group_remove"};

// The line a decoding error names after `prefix`: "line N: ..." gives N.
std::uint32_t LineNamed(std::string_view text) {
  if (!text.starts_with("line ")) return 0;
  text.remove_prefix(5);
  std::uint32_t line = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), line);
  if (error != std::errc() || end == text.data() || *end != ':') return 0;
  return line;
}

// A decoding error, one diagnostic per problem it lists: shape errors list
// one problem a line, each with its own line number.
void AddDecodingErrors(const std::string& text, std::vector<Diagnostic>& out) {
  constexpr std::string_view kShapeErrors = "yaml: unmarshal errors:";
  constexpr std::string_view kYaml = "yaml: ";
  std::string_view rest = text;
  if (!rest.starts_with(kShapeErrors)) {
    std::uint32_t line = rest.starts_with(kYaml) ? LineNamed(rest.substr(kYaml.size())) : 0;
    out.push_back({Severity::kError, {line, 0}, std::nullopt, text});
    return;
  }
  rest.remove_prefix(kShapeErrors.size());
  constexpr std::string_view kSeparator = "\n  ";
  while (rest.starts_with(kSeparator)) {
    rest.remove_prefix(kSeparator.size());
    std::string_view problem = rest.substr(0, rest.find(kSeparator));
    rest.remove_prefix(problem.size());
    out.push_back({Severity::kError,
                   {LineNamed(problem), 0},
                   std::nullopt,
                   std::string(kShapeErrors) + " " + std::string(problem)});
  }
}

// The rule, from 1, whose mapping an ignored key of a rule stands in: the last
// rule that starts before it. Keys reached through an alias or a merge may
// stand elsewhere; those are still reported, at their own place.
std::optional<std::size_t> RuleHolding(SourcePosition key,
                                       const std::vector<MatchPositions>& positions) {
  std::optional<std::size_t> holder;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const SourcePosition& at = positions[i].rule;
    if (at.line < key.line || (at.line == key.line && at.column <= key.column)) holder = i + 1;
  }
  return holder;
}

void AddIgnoredKeys(const RuleFileDetails& details, std::vector<Diagnostic>& out) {
  for (const IgnoredKey& ignored : details.ignored_keys) {
    std::string message = "key " + QuoteExpression(ignored.key) + " is ignored";
    if (auto nearest = NearestKnownKey(ignored.key, ignored.known)) {
      message += "; did you mean " + QuoteExpression(*nearest) + "?";
    }
    const bool in_rule = std::ranges::equal(ignored.known, kMatchKeys);
    out.push_back({Severity::kWarning, ignored.at,
                   in_rule ? RuleHolding(ignored.at, details.rules) : std::nullopt,
                   std::move(message)});
  }
}

void AddRuleFindings(const std::vector<Match>& rules, const std::vector<MatchPositions>& positions,
                     std::vector<Diagnostic>& out) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const Match& rule = rules[i];
    const std::size_t number = i + 1;
    const MatchPositions& at = positions[i];
    const SourcePosition expstr_at = at.expstr.line ? at.expstr : at.rule;

    auto selecting = SelectingExpression::Compile(rule.Expstr);
    if (!selecting.ok()) {
      out.push_back({Severity::kError, expstr_at, number, selecting.error().text});
    } else if (CanMatchEmpty(selecting.value().regexp())) {
      out.push_back({Severity::kNote, expstr_at, number,
                     "selecting expression " + QuoteExpression(rule.Expstr) +
                         " can match the empty string; an empty span holds no cut"});
    }

    if (rule.GroupRemove.empty()) {
      out.push_back(
          {Severity::kWarning, at.rule, number,
           "rule " + std::to_string(number) + " has no removal expressions; it cuts nothing"});
    }
    for (std::size_t g = 0; g < rule.GroupRemove.size(); ++g) {
      const std::string& removal = rule.GroupRemove[g];
      const SourcePosition removal_at =
          g < at.group_remove.size() && at.group_remove[g].line ? at.group_remove[g] : at.rule;
      auto compiled = CompileExpression(removal);
      if (!compiled.ok()) {
        out.push_back({Severity::kError, removal_at, number, compiled.error().text});
      } else if (compiled.value()->NumberOfCapturingGroups() == 0) {
        out.push_back({Severity::kWarning, removal_at, number,
                       "removal expression " + QuoteExpression(removal) +
                           " has no capturing group; it cuts nothing"});
      }
    }

    for (std::size_t earlier = 0; earlier < i; ++earlier) {
      if (rules[earlier] == rule) {
        out.push_back({Severity::kWarning, at.rule, number,
                       "rule " + std::to_string(number) + " is identical to rule " +
                           std::to_string(earlier + 1)});
        break;
      }
    }
  }
}

}  // namespace

CheckedRuleFile CheckRuleFile(std::string_view yaml) {
  CheckedRuleFile checked;
  RuleFileDetails details;
  Result<Expconf> decoded = DecodeExpconf(yaml, &details);
  if (!decoded.ok()) {
    AddDecodingErrors(decoded.error().text, checked.diagnostics);
    return checked;
  }
  std::vector<Match> rules = std::move(decoded.value().Match);
  details.rules.resize(rules.size());
  AddIgnoredKeys(details, checked.diagnostics);
  AddRuleFindings(rules, details.rules, checked.diagnostics);
  std::stable_sort(checked.diagnostics.begin(), checked.diagnostics.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     return std::pair(a.at.line, a.at.column) < std::pair(b.at.line, b.at.column);
                   });
  // A key reached through two aliases is one finding, not two.
  checked.diagnostics.erase(std::unique(checked.diagnostics.begin(), checked.diagnostics.end()),
                            checked.diagnostics.end());
  checked.rules = std::move(rules);
  checked.positions = std::move(details.rules);
  return checked;
}

}  // namespace regprune::check
