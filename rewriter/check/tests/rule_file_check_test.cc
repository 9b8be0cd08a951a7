/*
 * Runs CheckRuleFile over rule files held as YAML strings and checks the diagnostics it returns:
 * severity, line, rule and part of the message, in order. It also checks whether the rules
 * decoded, whether they compiled, each rule's example tally and exact positions. A table of cases
 * drives one parameterised test. Separate tests cover NearestKnownKey, which proposes a known key
 * for an unknown one, and CanMatchEmpty, which tells whether an RE2 expression can match without
 * consuming input.
 */
#include "rule_file_check.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <optional>
#include <string>
#include <vector>

#include "empty_match.h"
#include "key_suggestion.h"

namespace regprune::check {
namespace {

// One wanted diagnostic. The message need only contain message_part, and only the line of the
// position is compared, not the column.
struct Expected {
  Severity severity;
  std::uint32_t line;
  std::optional<std::size_t> rule;
  std::string message_part;
};

// One named row of the table. The name becomes the test name's suffix, so it holds only letters
// and underscores, as googletest requires.
struct RuleFileCase {
  const char* name;
  std::string yaml;
  std::vector<Expected> expected;  // all the diagnostics, in order
};

// Joins the given number of copies of piece. For example, "(b?)" repeated 128 times is the
// 512-byte expression that the groups case's message names.
std::string Repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

const RuleFileCase kCases[] = {
    {"clean", "match:\n  - expstr: 'f\\([^)]*\\)'\n    group_remove: ['(,\\s*\\d+)']\n", {}},
    {"syntax_error",
     "match:\n  - expstr: 'a'\n   group_remove: ['(b)']\n",
     {{Severity::kError, 3, std::nullopt, "yaml: line 3: "}}},
    {"undefined_alias",
     "match:\n  - expstr: 'a'\n  - expstr: *missing\n",
     {{Severity::kError, 3, std::nullopt, "yaml: line 3: found undefined alias"}}},
    {"every_shape_error",
     "match:\n  - expstr: [x]\n    group_remove: b\n",
     {{Severity::kError, 2, std::nullopt,
       "yaml: unmarshal errors: line 2: cannot unmarshal !!seq into string"},
      {Severity::kError, 3, std::nullopt, "line 3: cannot unmarshal !!str `b` into []string"}}},
    {"every_compile_error",
     "match:\n  - expstr: 'a('\n    group_remove: ['(b']\n  - expstr: 'x'\n"
     "    group_remove: ['(y)', '\\C(z)']\n",
     {{Severity::kError, 2, 1, "regexp: Compile(`a(`): missing ): a("},
      {Severity::kError, 3, 1, "regexp: Compile(`(b`): missing ): (b"},
      {Severity::kError, 5, 2, "regexp: Compile(`\\C(z)`): invalid escape sequence: \\C"}}},
    {"misspelt_rule_key",
     "match:\n  - expstr: 'a'\n    group_removes: ['(a)']\n",
     {{Severity::kWarning, 2, 1, "has no removal expressions"},
      {Severity::kWarning, 3, 1, "key `group_removes` is ignored; did you mean `group_remove`?"}}},
    {"misspelt_top_key",
     "matches:\n  - expstr: 'a'\n",
     {{Severity::kWarning, 1, std::nullopt, "key `matches` is ignored; did you mean `match`?"}}},
    {"unrelated_key",
     "match:\n  - expstr: 'a'\n    group_remove: ['(a)']\n    comment: x\n",
     {{Severity::kWarning, 4, 1, "key `comment` is ignored"}}},
    {"removal_without_group",
     "match:\n  - expstr: 'a'\n    group_remove:\n      - '(a)'\n      - 'a(?:b)'\n",
     {{Severity::kWarning, 5, 1, "`a(?:b)` has no capturing group"}}},
    {"removal_repeated_in_a_rule",
     "match:\n  - expstr: 'a'\n    group_remove:\n      - '(a)'\n      - '(b)'\n      - '(a)'\n",
     {{Severity::kWarning, 6, 1, "`(a)` repeats removal expression 1 of the rule"}}},
    {"groups_past_the_fast_matchers",
     // 127 groups compile to 512 instructions, the most RE2's bit-state
     // matcher takes; 128 to 516. Non-capturing groups compile to fewer.
     "match:\n  - expstr: 'a'\n    group_remove:\n      - '" + Repeated("(b?)", 127) +
         "'\n      - '" + Repeated("(b?)", 128) + "'\n      - '" + Repeated("(?:b?)", 300) +
         "(b)'\n",
     {{Severity::kWarning, 5, 1,
       "removal expression 2 (512 bytes) has 128 capturing groups and compiles to 516 "
       "instructions, past the 512 of RE2's fast matchers: each match is worked out by its NFA, "
       "about 132096 steps for each byte matched"}}},
    {"rule_without_removals",
     "match:\n  - expstr: 'a'\n    group_remove: ['(a)']\n  - expstr: 'b'\n",
     {{Severity::kWarning, 4, 2, "rule 2 has no removal expressions"}}},
    {"identical_rules",
     "match:\n  - {expstr: a, group_remove: ['(a)']}\n  - {expstr: b, group_remove: ['(b)']}\n"
     "  - {expstr: a, group_remove: ['(a)']}\n  - {expstr: a, group_remove: ['(a)']}\n"
     "  - {expstr: a, group_remove: ['(a)', '(b)']}\n  - {expstr: b, group_remove: ['(b)']}\n",
     {{Severity::kWarning, 4, 3, "rule 3 is identical to rule 1"},
      {Severity::kWarning, 5, 4, "rule 4 is identical to rule 1"},
      {Severity::kWarning, 7, 6, "rule 6 is identical to rule 2"}}},
    {"ignored_key_of_a_rule_on_a_shared_line",
     "match: [{expstr: a, group_remove: ['(a)'], x: 1}, {expstr: b, group_remove: ['(b)'], y: "
     "2}]\n",
     {{Severity::kWarning, 1, 1, "key `x` is ignored"},
      {Severity::kWarning, 1, 2, "key `y` is ignored"}}},
    {"shape_error_whose_value_holds_a_line_break",
     "match:\n  - expstr: a\n    group_remove: \"x\\n  line 9: y\"\n",
     {{Severity::kError, 3, std::nullopt,
       "yaml: unmarshal errors: line 3: cannot unmarshal !!str `x\n  lin...` into []string"}}},
    {"key_reached_twice_reported_once",
     "base: &b {expstr: a, group_remove: ['(a)'], note: x}\nmatch:\n  - <<: *b\n    expstr: b\n"
     "  - *b\n",
     {{Severity::kWarning, 1, std::nullopt, "key `base` is ignored"},
      {Severity::kWarning, 1, std::nullopt, "key `note` is ignored"}}},
    {"selecting_matches_empty",
     "match:\n  - expstr: 'x*'\n    group_remove: ['(x)']\n",
     {{Severity::kNote, 2, 1, "`x*` can match the empty string"}}},
    {"examples_that_pass",
     "match:\n  - expstr: 'f\\([^)]*\\)'\n    group_remove: ['(,\\s*0)\\)']\n    examples:\n"
     "      - {before: 'f(a, 0);', after: 'f(a);'}\n      - before: 'f(a, 1);'\n"
     "      - before: 'f(a, 0) + g(b, 0)'\n        after: 'f(a) + g(b, 0)'\n",
     {}},
    {"examples_that_fail",
     "match:\n  - expstr: 'f\\([^)]*\\)'\n    group_remove: ['(,\\s*0)\\)']\n    examples:\n"
     "      - {before: 'f(a, 0);', after: 'f(a);'}\n      - before: \"f(a,\\t0);\"\n"
     "      - {before: 'g(b, 0)', after: 'g(b)'}\n",
     {{Severity::kError, 6, 1, "example of rule 1 fails: expected \"f(a,\\t0);\", got \"f(a);\""},
      {Severity::kError, 7, 1, "example of rule 1 fails: expected \"g(b)\", got \"g(b, 0)\""}}},
    {"example_of_a_rule_that_does_not_compile",
     "match:\n  - expstr: 'f('\n    group_remove: ['(x)']\n    examples: [{before: 'f(x'}]\n",
     {{Severity::kError, 2, 1, "missing )"},
      {Severity::kError, 4, 1, "example of rule 1 cannot run: regexp: Compile(`f(`)"}}},
    {"examples_of_the_wrong_shape",
     "match:\n  - expstr: a\n    group_remove: ['(a)']\n    examples: 5\n"
     "  - expstr: b\n    group_remove: ['(b)']\n    examples:\n      - just text\n"
     "      - after: b\n      - {before: [b]}\n      - {befor: b, before: c, after: c}\n",
     {{Severity::kError, 4, 1, "`examples` is a list: an example is a mapping with `before`"},
      {Severity::kError, 8, 2, "an example is a mapping with `before`"},
      {Severity::kError, 9, 2, "example without `before`"},
      {Severity::kError, 10, 2, "`before` of an example is a string"},
      {Severity::kWarning, 11, 2, "key `befor` is ignored; did you mean `before`?"}}},
    {"misspelt_examples_key",
     "match:\n  - expstr: a\n    group_remove: ['(a)']\n    exampels: [{before: a}]\n",
     {{Severity::kWarning, 4, 1, "key `exampels` is ignored; did you mean `examples`?"}}},
    {"missing_expstr_is_empty",
     "match:\n  - group_remove: ['(x)']\n",
     {{Severity::kNote, 2, 1, "`` can match the empty string"}}},
};

// Has no members of its own and serves only to carry RuleFileCase as the parameter.
class RuleFileCheckTest : public testing::TestWithParam<RuleFileCase> {};

// The count is asserted first, so the loop below never indexes past the end of
// checked.diagnostics.
TEST_P(RuleFileCheckTest, FindsEachDiagnosticAtItsLineAndRule) {
  const RuleFileCase& c = GetParam();
  CheckedRuleFile checked = CheckRuleFile(c.yaml);
  ASSERT_EQ(checked.diagnostics.size(), c.expected.size());
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    const Diagnostic& got = checked.diagnostics[i];
    const Expected& want = c.expected[i];
    SCOPED_TRACE(got.message);
    EXPECT_EQ(got.severity, want.severity);
    EXPECT_EQ(got.at.line, want.line);
    EXPECT_EQ(got.rule, want.rule);
    EXPECT_NE(got.message.find(want.message_part), std::string::npos);
  }
  // The rules decode unless the first diagnostic is an error with no rule, which in this table
  // means a YAML syntax or shape error. Compile errors and example errors carry a rule and still
  // leave decoded rules, as warnings and notes do.
  const bool decodes =
      c.expected.empty() || c.expected[0].rule || c.expected[0].severity != Severity::kError;
  EXPECT_EQ(checked.rules.has_value(), decodes);
}

// Names each instance after its case, for example
// Table/RuleFileCheckTest.FindsEachDiagnosticAtItsLineAndRule/clean.
INSTANTIATE_TEST_SUITE_P(Table, RuleFileCheckTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RuleFileCheck, CountsEachRulesExamples) {
  // Rule 1 has three examples. 'xa' loses its 'a', gives 'x' and passes. 'b' has no after and is
  // left unchanged, so it passes. 'a' becomes empty rather than 'a' and fails. That gives {2, 1}.
  // Rule 2 has no examples, so its tally is {0, 0}.
  CheckedRuleFile checked = CheckRuleFile(
      "match:\n  - expstr: a\n    group_remove: ['(a)']\n"
      "    examples: [{before: xa, after: x}, {before: b}, {before: a, after: a}]\n"
      "  - expstr: b\n    group_remove: ['(b)']\n");
  EXPECT_EQ(checked.examples, (std::vector<ExampleTally>{{2, 1}, {0, 0}}));
  EXPECT_TRUE(checked.compiles);
  // An unbalanced '(' in one removal expression is enough to make compiles false.
  EXPECT_FALSE(CheckRuleFile("match:\n  - {expstr: a, group_remove: ['(']}\n").compiles);
}

// Columns are 1-based and point at the opening quote of each scalar. In "    group_remove: ['(b',
// 'c(']" the first quote is column 20, and the second comes six columns on, after "'(b', ", at
// column 26.
TEST(RuleFileCheck, PositionsPointAtTheExpressions) {
  CheckedRuleFile checked =
      CheckRuleFile("match:\n  - expstr: 'a'\n    group_remove: ['(b', 'c(']\n");
  ASSERT_EQ(checked.diagnostics.size(), 2u);
  EXPECT_EQ(checked.diagnostics[0].at, (SourcePosition{3, 20}));
  EXPECT_EQ(checked.diagnostics[1].at, (SourcePosition{3, 26}));
}

// An empty document and a document holding only a comment both decode to an empty rule list with
// no diagnostics.
TEST(RuleFileCheck, EmptyAndCommentOnlyFilesAreClean) {
  for (const char* yaml : {"", "# nothing\n"}) {
    CheckedRuleFile checked = CheckRuleFile(yaml);
    EXPECT_TRUE(checked.diagnostics.empty());
    ASSERT_TRUE(checked.rules.has_value());
    EXPECT_TRUE(checked.rules->empty());
  }
}

// Keys that differ only in case, that swap two letters, that lack letters or that are one part of
// a compound key are all matched. 'comment' gets no suggestion, and neither do 'ex' and 'e', even
// though both begin "expstr".
TEST(NearestKnownKey, SuggestsOnlyLikelyMisspellings) {
  constexpr std::string_view kKeys[] = {"expstr", "group_remove"};
  const struct {
    const char* key;
    std::optional<std::string_view> nearest;
  } cases[] = {
      {"expr", "expstr"},
      {"Expstr", "expstr"},
      {"exptsr", "expstr"},
      {"groupremove", "group_remove"},
      {"group", "group_remove"},
      {"remove", "group_remove"},
      {"GROUP_REMOVE", "group_remove"},
      {"comment", std::nullopt},
      {"ex", std::nullopt},
      {"e", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestKnownKey(c.key, kKeys), c.nearest) << c.key;
}

// An empty match counts if it can occur at some position of some input, not only on the empty
// string. '$^' and '\z\A' hold on empty input, '\b$' holds at the end of a word, and 'a\b|\b'
// holds through its second branch. '\b\B' cannot hold at one position, and 'a', 'a+' and '[^\n]'
// must consume a byte.
TEST(CanMatchEmpty, SeesEveryContextAnEmptyMatchCanNeed) {
  const struct {
    const char* expression;
    bool empty;
  } cases[] = {
      {"", true},       {"a*", true},     {"a|", true},       {"^", true},       {"$", true},
      {"^$", true},     {"(?m)^$", true}, {"\\b", true},      {"\\B", true},     {"a\\b|\\b", true},
      {"\\A\\z", true}, {"(?m)$^", true}, {"\\b\\B", false},  {"a", false},      {"a+", false},
      {"$^", true},     {"\\z\\A", true}, {"(?m)\\z^", true}, {"[^\\n]", false}, {"\\b$", true},
  };
  for (const auto& c : cases) {
    re2::RE2 re(c.expression);
    // Each expression must compile, so a mistake in the table fails here instead of being judged
    // by CanMatchEmpty.
    ASSERT_TRUE(re.ok()) << c.expression;
    EXPECT_EQ(CanMatchEmpty(re), c.empty) << c.expression;
  }
}

}  // namespace
}  // namespace regprune::check
