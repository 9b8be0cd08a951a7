/*
 * Reads the examples under each rule's `examples` key from the composed YAML tree and checks them.
 * ExampleFinder goes from the root to the last `match` key, to each rule's mapping and to its
 * `examples` list, reaching each node through YamlWalker, and collects well-formed examples while
 * adding shape problems to the caller's diagnostics. RunRuleExamples then rewrites each example's
 * before text by its rule alone and compares the result with after, or with before when after is
 * absent, keeping one pass and fail tally per rule.
 */
#include "rule_examples.h"

#include <utility>

#include "expression.h"
#include "key_suggestion.h"
#include "rewriting.h"
#include "rule_file.h"
#include "text_escaping.h"
#include "yaml_node_tree.h"
#include "yaml_walker.h"

namespace regprune::check {
namespace {

using common::AppendQuotedBytes;

// Candidates for the did-you-mean suggestion on an unknown key in an example.
constexpr std::string_view kExampleKeys[] = {"before", "after"};
constexpr std::size_t kShownBytes = 200;

const char kShape[] =
    "an example is a mapping with `before` and, when the text must change, `after`";

// Finds examples in a document that decodes as a rule file, so a fatal
// problem of the walker cannot arise here; should it, there are no examples.
class ExampleFinder {
 public:
  ExampleFinder(const YamlDocument& doc, std::size_t rule_count, std::vector<Diagnostic>& problems)
      : doc_(doc), walker_(doc), rule_count_(rule_count), problems_(problems) {}

  std::vector<RuleExample> Run() {
    // Any structural mismatch on the way to the rules yields no examples and no diagnostic, as the
    // decoder has already judged that shape.
    if (!doc_.root) return {};
    auto root = Mapping(*doc_.root, false);
    if (!root) return {};
    // As the decoder does, the last of a repeated key counts.
    std::optional<YamlWalker::Field> match = LastField(*root, "match");
    if (!match) return {};
    auto rules = walker_.Reach(match->value, match->shared);
    if (!rules.ok() || rules.value().node->kind != YamlNodeKind::kSequence) return {};
    const std::span<const std::uint32_t> elements = doc_.Children(*rules.value().node);
    // Bounded by rule_count_ so every example's rule index is below the count the caller gives,
    // which RunRuleExamples uses to index its tallies.
    for (std::size_t r = 0; r < elements.size() && r < rule_count_; ++r) {
      auto rule = Mapping(elements[r], rules.value().shared);
      if (!rule) continue;
      if (auto examples = LastField(*rule, kExamplesKey)) Examples(r, *examples);
    }
    return std::move(found_);
  }

 private:
  struct Reached {
    const YamlNode* node;
    std::vector<YamlWalker::Field> fields;
  };

  std::optional<Reached> Mapping(std::uint32_t index, bool shared) {
    auto reached = walker_.Reach(index, shared);
    // A node that cannot be reached, or whose fields cannot be listed, counts as no mapping, not
    // as a diagnostic.
    if (!reached.ok() || reached.value().node->kind != YamlNodeKind::kMapping) return std::nullopt;
    auto fields = walker_.Fields(*reached.value().node, reached.value().shared);
    if (!fields.ok()) return std::nullopt;
    return Reached{reached.value().node, std::move(fields.value())};
  }

  static std::optional<YamlWalker::Field> LastField(const Reached& mapping, std::string_view key) {
    std::optional<YamlWalker::Field> last;
    for (const YamlWalker::Field& field : mapping.fields) {
      if (field.key == key) last = field;
    }
    return last;
  }

  void Problem(Severity severity, const YamlNode& node, std::size_t rule, std::string message) {
    // Rule indices here count from 0 and diagnostics from 1, so index 0 is reported as rule 1.
    problems_.push_back({severity, PositionOf(node), rule + 1, std::move(message)});
  }

  void Examples(std::size_t rule, const YamlWalker::Field& field) {
    auto list = walker_.Reach(field.value, field.shared);
    if (!list.ok()) return;
    const YamlNode& node = *list.value().node;
    // A null value, as in `examples:` with nothing after it, means no examples rather than an
    // error.
    if (walker_.IsNull(node)) return;
    if (node.kind != YamlNodeKind::kSequence) {
      Problem(Severity::kError, node, rule, "`examples` is a list: " + std::string(kShape));
      return;
    }
    for (std::uint32_t element : doc_.Children(node)) Example(rule, element, list.value().shared);
  }

  void Example(std::size_t rule, std::uint32_t index, bool shared) {
    auto reached = walker_.Reach(index, shared);
    if (!reached.ok()) return;
    const YamlNode& node = *reached.value().node;
    // The node reached above is kept to place the error when the example is not a mapping.
    auto example = Mapping(index, shared);
    if (!example) {
      Problem(Severity::kError, node, rule, kShape);
      return;
    }
    RuleExample found{rule, PositionOf(node), {}, std::nullopt};
    bool has_before = false, well_formed = true;
    for (const YamlWalker::Field& field : example->fields) {
      std::string* text = nullptr;
      if (field.key == "before") {
        text = &found.before;
        has_before = true;
      } else if (field.key == "after") {
        // after becomes present even when its value turns out null, so `after:` with nothing after
        // it expects an empty result, not the unchanged text.
        found.after.emplace();
        text = &*found.after;
      } else {
        // Unknown keys only warn and are skipped; the example itself still runs.
        std::string message = "key " + QuoteExpression(field.key) + " is ignored";
        if (auto nearest = NearestKnownKey(field.key, kExampleKeys)) {
          message += "; did you mean " + QuoteExpression(*nearest) + "?";
        }
        Problem(Severity::kWarning, *field.key_node, rule, std::move(message));
        continue;
      }
      auto value = walker_.Reach(field.value, field.shared);
      if (!value.ok()) return;
      const YamlNode& value_node = *value.value().node;
      if (value_node.kind != YamlNodeKind::kScalar) {
        Problem(Severity::kError, value_node, rule,
                "`" + std::string(field.key) + "` of an example is a string");
        // The loop goes on so that every bad field is reported, but the example is then left out.
        well_formed = false;
      } else if (walker_.IsNull(value_node)) {
        text->clear();
      } else {
        *text = doc_.Text(value_node);
      }
    }
    // An example runs only if it has before and every value it holds is a string.
    if (!has_before) {
      Problem(Severity::kError, node, rule, "example without `before`: " + std::string(kShape));
    } else if (well_formed) {
      found_.push_back(std::move(found));
    }
  }

  const YamlDocument& doc_;
  YamlWalker walker_;
  std::size_t rule_count_;
  std::vector<Diagnostic>& problems_;
  std::vector<RuleExample> found_;
};

std::string Quoted(std::string_view bytes) {
  std::string out;
  AppendQuotedBytes(out, bytes, kShownBytes);
  return out;
}

}  // namespace

std::vector<RuleExample> FindRuleExamples(const YamlDocument& document, std::size_t rule_count,
                                          std::vector<Diagnostic>& problems) {
  return ExampleFinder(document, rule_count, problems).Run();
}

std::vector<ExampleTally> RunRuleExamples(const std::vector<RuleExample>& examples,
                                          const CompiledRules& rules,
                                          std::vector<Diagnostic>& failures) {
  std::vector<ExampleTally> tallies(rules.size());
  for (const RuleExample& example : examples) {
    // Without after the rule must leave the text as it is, so 'k<<<g, b, SHMEM>>>(x);' has to come
    // back unchanged.
    const std::string& expected = example.after ? *example.after : example.before;
    // Only the example's own rule is applied, not the whole set.
    Result<std::string> actual = RewriteByRule(example.before, rules, example.rule);
    const std::string number = std::to_string(example.rule + 1);
    // A rewrite error counts as a failure and reports the error text instead of a comparison.
    if (actual.ok() && actual.value() == expected) {
      ++tallies[example.rule].passed;
      continue;
    }
    ++tallies[example.rule].failed;
    std::string message = actual.ok()
                              ? "example of rule " + number + " fails: expected " +
                                    Quoted(expected) + ", got " + Quoted(actual.value())
                              : "example of rule " + number + " cannot run: " + actual.error().text;
    // The failure is placed at the example's mapping, with the rule numbered from 1.
    failures.push_back({Severity::kError, example.at, example.rule + 1, std::move(message)});
  }
  return tallies;
}

}  // namespace regprune::check
