#include "rule_file_check.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include <re2/re2.h>

#include "check_options.h"
#include "empty_match.h"
#include "expression.h"
#include "key_suggestion.h"
#include "rule_file.h"
#include "selecting_expression.h"
#include "source_suffixes.h"
#include "yaml_node_tree.h"

namespace regprune::check {
namespace {

// What regprune-check reads in a rule beyond regprune.
constexpr std::string_view kCheckedMatchKeys[] = {"expstr", "group_remove", kExamplesKey};

// A decoding error, one diagnostic per problem it lists: each shape error
// at its own line.
void AddDecodingErrors(const Error& error, const std::vector<ShapeError>& shape_errors,
                       std::vector<Diagnostic>& out) {
  if (shape_errors.empty()) {
    out.push_back({Severity::kError, {error.line, 0}, std::nullopt, error.text});
    return;
  }
  for (const ShapeError& problem : shape_errors) {
    out.push_back({Severity::kError,
                   {problem.line, 0},
                   std::nullopt,
                   "yaml: unmarshal errors: " + ShapeErrorText(problem)});
  }
}

// Finds the rule, from 1, whose mapping an ignored key of a rule stands in:
// the last rule that starts before it. Keys reached through an alias or a
// merge may stand elsewhere; those are still reported, at their own place.
class RuleHolder {
 public:
  explicit RuleHolder(const std::vector<MatchPositions>& positions) {
    starts_.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
      starts_.push_back({Key(positions[i].rule), i + 1});
    }
    // Rules stand in file order unless an alias repeats one, so "last" is
    // the greatest number among the rules that start before: sorted by
    // place, each entry keeps the greatest number up to it.
    std::stable_sort(starts_.begin(), starts_.end());
    for (std::size_t i = 1; i < starts_.size(); ++i) {
      starts_[i].second = std::max(starts_[i].second, starts_[i - 1].second);
    }
  }

  std::optional<std::size_t> Of(SourcePosition key) const {
    auto after =
        std::upper_bound(starts_.begin(), starts_.end(), Key(key),
                         [](std::uint64_t at, const auto& start) { return at < start.first; });
    if (after == starts_.begin()) return std::nullopt;
    return std::prev(after)->second;
  }

 private:
  static std::uint64_t Key(SourcePosition at) { return std::uint64_t{at.line} << 32 | at.column; }
  std::vector<std::pair<std::uint64_t, std::size_t>> starts_;
};

void AddIgnoredKeys(const RuleFileDetails& details, std::vector<Diagnostic>& out) {
  const RuleHolder holder(details.rules);
  for (const IgnoredKey& ignored : details.ignored_keys) {
    const bool in_rule = std::ranges::equal(ignored.known, kMatchKeys);
    if (in_rule && ignored.key == kExamplesKey) continue;
    std::string message = "key " + QuoteExpression(ignored.key) + " is ignored";
    const std::span<const std::string_view> known =
        in_rule ? std::span<const std::string_view>(kCheckedMatchKeys) : ignored.known;
    const auto nearest = NearestKnownKey(ignored.key, known);
    if (nearest) message += "; did you mean " + QuoteExpression(*nearest) + "?";
    // A key in a rule that regprune passes over is most likely a misspelt
    // expstr or group_remove, whose rule then cuts nothing; elsewhere, one
    // close to a known key (a misspelt "match") leaves rules out.
    out.push_back({Severity::kWarning, ignored.at, in_rule ? holder.Of(ignored.at) : std::nullopt,
                   std::move(message), /*idles_rule=*/in_rule || nearest.has_value()});
  }
}

struct RuleHash {
  std::size_t operator()(const Match* rule) const {
    std::size_t hash = std::hash<std::string>()(rule->Expstr);
    for (const std::string& removal : rule->GroupRemove) {
      hash = hash * 1000003 ^ std::hash<std::string>()(removal);
    }
    return hash;
  }
};
struct RuleEqual {
  bool operator()(const Match* a, const Match* b) const { return *a == *b; }
};

// RE2 finds a match's groups with one of three matchers. The one-pass and
// bit-state matchers take time in proportion to the match; the bit-state one
// (the one for a match of unknown form) serves programs of at most 512
// instructions only (re2/prog.cc). Past that the NFA does, which carries
// every group's two ends through each instruction for each byte: with
// hundreds of groups a match of a few bytes takes seconds, and the DFA that
// finds where the match lies runs out of memory as well.
constexpr int kBitStateInstructions = 512;

// Names an expression in a message: quoted, or by its place when quoting it
// would fill the screen.
std::string NameOfRemoval(const std::string& removal, std::size_t number) {
  constexpr std::size_t kLongestQuoted = 80;
  if (removal.size() <= kLongestQuoted) return "removal expression " + QuoteExpression(removal);
  return "removal expression " + std::to_string(number) + " (" + std::to_string(removal.size()) +
         " bytes)";
}

// A warning for a removal expression whose groups put it past the fast
// matchers, saying what a match costs.
std::optional<std::string> CostOfGroups(const re2::RE2& regexp, const std::string& removal,
                                        std::size_t number) {
  const int groups = regexp.NumberOfCapturingGroups();
  const int instructions = regexp.ProgramSize();
  if (instructions <= kBitStateInstructions || groups < 2) return std::nullopt;
  return NameOfRemoval(removal, number) + " has " + std::to_string(groups) +
         " capturing groups and compiles to " + std::to_string(instructions) +
         " instructions, past the " + std::to_string(kBitStateInstructions) +
         " of RE2's fast matchers: each match is worked out by its NFA, about " +
         std::to_string(static_cast<long long>(groups) * instructions * 2) +
         " steps for each byte matched (twice the groups times the instructions); "
         "non-capturing groups, (?:...), cost nothing of it";
}

// Whether every expression compiles.
bool AddRuleFindings(const std::vector<Match>& rules, const CompiledRules& compiled,
                     const std::vector<MatchPositions>& positions, std::vector<Diagnostic>& out) {
  bool compiles = true;
  // The first rule of each content, to name the earliest a rule repeats.
  std::unordered_map<const Match*, std::size_t, RuleHash, RuleEqual> first_of;
  first_of.reserve(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const Match& rule = rules[i];
    const std::size_t number = i + 1;
    const MatchPositions& at = positions[i];
    const SourcePosition expstr_at = at.expstr.line ? at.expstr : at.rule;

    const Result<SelectingExpression>& selecting = compiled.Selecting(i);
    if (!selecting.ok()) {
      compiles = false;
      out.push_back({Severity::kError, expstr_at, number, selecting.error().text});
    } else if (CanMatchEmpty(selecting.value().regexp())) {
      out.push_back({Severity::kNote, expstr_at, number,
                     "selecting expression " + QuoteExpression(rule.Expstr) +
                         " can match the empty string; an empty span holds no cut"});
    }

    if (rule.GroupRemove.empty()) {
      out.push_back(
          {Severity::kWarning, at.rule, number,
           "rule " + std::to_string(number) + " has no removal expressions; it cuts nothing",
           /*idles_rule=*/true});
    }
    std::unordered_map<std::string_view, std::size_t> first_removal;
    for (std::size_t g = 0; g < rule.GroupRemove.size(); ++g) {
      const std::string& removal = rule.GroupRemove[g];
      const SourcePosition removal_at =
          g < at.group_remove.size() && at.group_remove[g].line ? at.group_remove[g] : at.rule;
      auto regexp = compiled.Removal(i, g);
      if (!regexp.ok()) {
        compiles = false;
        out.push_back({Severity::kError, removal_at, number, regexp.error().text});
      } else if (regexp.value()->NumberOfCapturingGroups() == 0) {
        out.push_back({Severity::kWarning, removal_at, number,
                       "removal expression " + QuoteExpression(removal) +
                           " has no capturing group; it cuts nothing",
                       /*idles_rule=*/true});
      } else if (auto cost = CostOfGroups(*regexp.value(), removal, g + 1)) {
        out.push_back({Severity::kWarning, removal_at, number, std::move(*cost)});
      }
      // The same expression again cuts nothing more, at the cost of a search.
      if (auto [first, added] = first_removal.try_emplace(removal, g + 1); !added) {
        out.push_back({Severity::kWarning, removal_at, number,
                       NameOfRemoval(removal, g + 1) + " repeats removal expression " +
                           std::to_string(first->second) + " of the rule; it cuts nothing more"});
      }
    }

    if (auto [first, added] = first_of.try_emplace(&rule, number); !added) {
      out.push_back({Severity::kWarning, at.rule, number,
                     "rule " + std::to_string(number) + " is identical to rule " +
                         std::to_string(first->second)});
    }
  }
  return compiles;
}

bool StartsLikeSource(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  for (std::string_view opening :
       {"#include", "#pragma", "#ifndef", "#if ", "#define", "//", "/*"}) {
    if (text.starts_with(opening)) return true;
  }
  return false;
}

}  // namespace

std::optional<Diagnostic> SourceInsteadOfRules(std::string_view path, std::string_view bytes,
                                               bool decodes) {
  const bool source_name =
      std::ranges::any_of(files::DefaultSuffixes(),
                          [path](const std::string& suffix) { return path.ends_with(suffix); });
  if (!source_name && (decodes || !StartsLikeSource(bytes))) return std::nullopt;
  return Diagnostic{Severity::kNote,
                    {},
                    std::nullopt,
                    "this looks like C or C++ source, not a rule file: RULES comes first "
                    "(regprune-check [OPTION...] RULES [PATH...])"};
}

CheckedRuleFile CheckRuleFile(std::string_view yaml) {
  CheckedRuleFile checked;
  // Composed once: the rules and their examples are two readings of one tree.
  Result<YamlDocument> document = ComposeFirstDocument(yaml);
  if (!document.ok()) {
    AddDecodingErrors(document.error(), {}, checked.diagnostics);
    return checked;
  }
  RuleFileDetails details;
  Result<Expconf> decoded = DecodeExpconf(document.value(), &details);
  if (!decoded.ok()) {
    AddDecodingErrors(decoded.error(), details.shape_errors, checked.diagnostics);
    return checked;
  }
  std::vector<Match> rules = std::move(decoded.value().Match);
  details.rules.resize(rules.size());
  AddIgnoredKeys(details, checked.diagnostics);
  auto compiled = std::make_shared<const CompiledRules>(rules);
  checked.compiles = AddRuleFindings(rules, *compiled, details.rules, checked.diagnostics);
  const std::vector<RuleExample> examples =
      FindRuleExamples(document.value(), rules.size(), checked.diagnostics);
  checked.examples = RunRuleExamples(examples, *compiled, checked.diagnostics);
  std::stable_sort(checked.diagnostics.begin(), checked.diagnostics.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     return std::pair(a.at.line, a.at.column) < std::pair(b.at.line, b.at.column);
                   });
  // A key reached through two aliases is one finding, not two.
  checked.diagnostics.erase(std::unique(checked.diagnostics.begin(), checked.diagnostics.end()),
                            checked.diagnostics.end());
  checked.rules = std::move(rules);
  checked.compiled = std::move(compiled);
  checked.positions = std::move(details.rules);
  return checked;
}

}  // namespace regprune::check
