/*
 * Exercises DecodeExpconf, which maps a YAML rule document onto an Expconf whose Match entries
 * hold an Expstr and a GroupRemove list. The tests cover aliases and merge keys, the exact error
 * text for malformed documents, and the bound on alias expansion. They also check that
 * EncodeExpconf output decodes back to the same rules. ReadFromYamlFile is tested through
 * RealFileSystem against fixture files, and the optional RuleFileDetails record is tested for
 * source positions and ignored keys.
 */
#include "rule_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "file_io.h"
#include "read_rule_file.h"
#include "real_file_system.h"
#include "rule_file_encoder.h"
#include "yaml_walker.h"

namespace regprune {
namespace {

using ::testing::ElementsAre;

// Holds the fixture directory, which needs REGPRUNE_TEST_DATA defined at compile time. The
// trailing slash lets file names be appended directly, and lets FileErrorsPassThroughUnchanged
// pass the directory itself as a path.
const std::string kRules = std::string(REGPRUNE_TEST_DATA) + "/rules/";

// Keeps table rows short. Each Match is brace-built in field order, Expstr then GroupRemove, so
// {"b", {"x", "y"}} is a rule with expression b and two removal groups.
Expconf Rules(std::vector<Match> match) { return Expconf{std::move(match)}; }

struct DecodeCase {
  const char* name;
  std::string yaml;
  Expconf expected;
};

// Asserts success before comparing, so value() is never read from a failed Result. The case name
// tags both failure messages.
void ExpectDecodes(const DecodeCase& c) {
  Result<Expconf> got = DecodeExpconf(c.yaml);
  ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text;
  EXPECT_EQ(got.value(), c.expected) << c.name;
}

// Empty, comment-only and null documents give no rules. Every scalar keeps its source text
// whatever its tag, and only double quotes process escapes. Nulls become empty strings, and keys
// match case-sensitively after quoting is removed. Unknown keys and non-scalar keys are skipped, a
// later duplicate key replaces an earlier one, and only the first document is read even when a
// later one is malformed.
TEST(RuleFileDecode, MapsTheDocumentOntoRules) {
  const DecodeCase cases[] = {
      {"empty file", "", Rules({})},
      {"comments only", "# nothing\n\n# here\n", Rules({})},
      {"usual layout",
       "match:\n"
       "  - expstr: 'f\\(([^)]*)\\)'\n"
       "    group_remove: ['(,\\s*\\d+)']\n"
       "  - expstr: b\n"
       "    group_remove: [x, y]\n",
       Rules({{"f\\(([^)]*)\\)", {"(,\\s*\\d+)"}}, {"b", {"x", "y"}}})},
      {"escapes only in double quotes",
       "match:\n"
       "  - expstr: a\\tb\n"
       "    group_remove: ['a\\tb', \"a\\tb\", \"\\x41\\u00e9\\\"\"]\n",
       Rules({{"a\\tb", {"a\\tb", "a\tb", "A\xC3\xA9\""}}})},
      {"block scalars", "match:\n- expstr: |\n    a\n    b\n  group_remove:\n  - >\n    c\n    d\n",
       Rules({{"a\nb\n", {"c d\n"}}})},
      {"any scalar is its text",
       "match:\n"
       "- expstr: 42\n"
       "  group_remove: [true, 1.5, 2001-01-01, 0x1F, !!int 7, !foo bar, '~', .inf]\n",
       Rules({{"42", {"true", "1.5", "2001-01-01", "0x1F", "7", "bar", "~", ".inf"}}})},
      {"nulls give empty values",
       "match:\n"
       "- ~\n"
       "- expstr:\n"
       "  group_remove: [~, null, Null, NULL, '', !!null x]\n"
       "- expstr: null\n"
       "  group_remove: ~\n",
       Rules({{}, {"", {"", "", "", "", "", ""}}, {}})},
      {"null root", "~\n", Rules({})},
      {"null match", "match:\n", Rules({})},
      {"missing keys", "match:\n- expstr: x\n- group_remove: [y]\n- {}\n",
       Rules({{"x", {}}, {"", {"y"}}, {}})},
      {"keys compared exactly and unknown ones ignored",
       "Match: [1]\n"
       "other: {deep: [1, 2, {x: y}]}\n"
       "'match':\n"
       "- EXPSTR: no\n"
       "  expstr: yes\n"
       "  group_remove : [z]\n"
       "  group_remove_extra: 1\n",
       Rules({{"yes", {"z"}}})},
      {"keys that are not scalars are ignored",
       "? [match]\n: [1]\n{a: b}: 2\nmatch: [{[expstr]: x, expstr: y}]\n", Rules({{"y", {}}})},
      {"later duplicate key wins",
       "match: [{expstr: a}]\nmatch:\n- expstr: b\n  expstr: c\n  group_remove: [x]\n  "
       "group_remove: [y, z]\n",
       Rules({{"c", {"y", "z"}}})},
      {"flow style", "{match: [{expstr: a, group_remove: [b, c]}]}", Rules({{"a", {"b", "c"}}})},
      {"only the first document",
       "match: [{expstr: first}]\n---\nmatch: [{expstr: second}]\n--- [oops\n",
       Rules({{"first", {}}})},
      {"explicit document markers", "%YAML 1.1\n---\nmatch: [{expstr: a}]\n...\n",
       Rules({{"a", {}}})},
  };
  for (const DecodeCase& c : cases) ExpectDecodes(c);
}

// Explicit keys beat merged ones whatever their order. In a merge list the earlier mapping wins
// per key. For example, <<: [*b, *a] takes expstr b and group_remove [b] from b, while [*a, *b]
// takes expstr from a and group_remove still from b. Merging the same anchor along many paths
// gives a single plain result.
TEST(RuleFileDecode, AliasesAndMerges) {
  const DecodeCase cases[] = {
      {"aliases of a list, a rule and a key",
       "common: &common ['(a)', '(b)']\n"
       "key: &key expstr\n"
       "rule: &rule {expstr: r, group_remove: *common}\n"
       "match:\n"
       "- *rule\n"
       "- {*key : s, group_remove: [*key]}\n",
       Rules({{"r", {"(a)", "(b)"}}, {"s", {"expstr"}}})},
      {"merged keys lose to explicit ones wherever they stand",
       "base: &base {expstr: base, group_remove: [b]}\n"
       "match:\n"
       "- expstr: own\n"
       "  <<: *base\n"
       "- <<: *base\n"
       "  group_remove: [own]\n",
       Rules({{"own", {"b"}}, {"base", {"own"}}})},
      {"earlier mappings of a merge list win",
       "a: &a {expstr: a}\n"
       "b: &b {expstr: b, group_remove: [b]}\n"
       "match: [{<<: [*a, *b]}, {<<: [*b, *a]}]\n",
       Rules({{"a", {"b"}}, {"b", {"b"}}})},
      {"merges nest, and inline maps merge too",
       "inner: &inner {group_remove: [inner]}\n"
       "outer: &outer {<<: *inner, expstr: outer}\n"
       "<<: {match: [*outer, {<<: [*outer, {group_remove: [x]}], expstr: z}]}\n",
       Rules({{"outer", {"inner"}}, {"z", {"inner"}}})},
      {"a quoted << is an ordinary key", "match: [{'<<': {expstr: a}, expstr: b}]\n",
       Rules({{"b", {}}})},
      {"the same mapping merged on many paths",
       "a: &a {expstr: a}\n"
       "b: &b {<<: [*a, *a, *a]}\n"
       "c: &c {<<: [*b, *b, *b, *a]}\n"
       "match: [{<<: [*c, *c, *b]}]\n",
       Rules({{"a", {}}})},
  };
  for (const DecodeCase& c : cases) ExpectDecodes(c);
}

// The error field is compared against the whole error text, not a prefix.
struct ErrorCase {
  const char* yaml;
  std::string error;
};

// Prefix of every shape error. Each entry after it sits on its own line with the same two-space
// indent, as the last case of ValuesOfTheWrongShape shows.
const std::string kShape = "yaml: unmarshal errors:\n  ";

// Line numbers point at the offending node. Scalar text longer than ten characters is cut to seven
// plus "...", so 12345678901 shows as `1234567...`. The tag in a message follows YAML resolution:
// quoted 'true' is !!str, while bare yes is !!bool and cannot become a list, though a bare yes is
// accepted where a string is expected.
TEST(RuleFileDecode, ValuesOfTheWrongShape) {
  const ErrorCase cases[] = {
      {"hello\n", kShape + "line 1: cannot unmarshal !!str `hello` into Expconf"},
      {"- a\n", kShape + "line 1: cannot unmarshal !!seq into Expconf"},
      {"match: x\n", kShape + "line 1: cannot unmarshal !!str `x` into []Match"},
      {"match: {expstr: a}\n", kShape + "line 1: cannot unmarshal !!map into []Match"},
      {"match:\n- 1234567890\n", kShape + "line 2: cannot unmarshal !!int `1234567890` into Match"},
      {"match:\n- 12345678901\n",
       kShape + "line 2: cannot unmarshal !!int `1234567...` into Match"},
      {"match: [[a]]\n", kShape + "line 1: cannot unmarshal !!seq into Match"},
      {"match:\n- expstr: [a]\n", kShape + "line 2: cannot unmarshal !!seq into string"},
      {"match:\n- expstr:\n    k: v\n", kShape + "line 3: cannot unmarshal !!map into string"},
      {"match:\n  - expstr: a\n    group_remove: oops\n",
       kShape + "line 3: cannot unmarshal !!str `oops` into []string"},
      {"match: [{group_remove: 'true'}]",
       kShape + "line 1: cannot unmarshal !!str `true` into []string"},
      {"match: [{group_remove: yes}]",
       kShape + "line 1: cannot unmarshal !!bool `yes` into []string"},
      {"match: [{group_remove: -1.5e3}]",
       kShape + "line 1: cannot unmarshal !!float `-1.5e3` into []string"},
      {"match: [{group_remove: 2001-12-14}]",
       kShape + "line 1: cannot unmarshal !!timestamp `2001-12-14` into []string"},
      {"match: [{group_remove: !!binary abc}]",
       kShape + "line 1: cannot unmarshal !!binary `abc` into []string"},
      {"match: [{group_remove: !mine abc}]",
       kShape + "line 1: cannot unmarshal !mine `abc` into []string"},
      {"match: [{expstr: !!set {a: b}}]", kShape + "line 1: cannot unmarshal !!set into string"},
      {"match: [{group_remove: [a, [b]]}]", kShape + "line 1: cannot unmarshal !!seq into string"},
      {"match:\n- group_remove: |\n    text that is long\n",
       kShape + "line 2: cannot unmarshal !!str `text th...` into []string"},
      // An alias is reported where its anchor stands.
      {"x: &x [a]\n\nmatch: [{expstr: *x}]\n",
       kShape + "line 1: cannot unmarshal !!seq into string"},
      // Every problem is listed, in document order, those of replaced values too.
      {"match:\n"
       "- expstr: [1]\n"
       "  expstr: [2]\n"
       "- 3\n"
       "- group_remove: [a, {b: c}, d]\n"
       "match: 4\n",
       kShape + "line 2: cannot unmarshal !!seq into string\n"
                "  line 3: cannot unmarshal !!seq into string\n"
                "  line 4: cannot unmarshal !!int `3` into Match\n"
                "  line 5: cannot unmarshal !!map into string\n"
                "  line 6: cannot unmarshal !!int `4` into []Match"},
  };
  // ASSERT_FALSE ends the test at the first case that unexpectedly decodes, before error() would
  // be read from a successful Result.
  for (const ErrorCase& c : cases) {
    Result<Expconf> got = DecodeExpconf(c.yaml);
    ASSERT_FALSE(got.ok()) << c.yaml;
    EXPECT_EQ(got.error().text, c.error) << c.yaml;
  }
}

// Syntax and alias faults carry a "yaml: line N:" prefix, while faulty merge values are reported
// without a line. A self-containing anchor is rejected whether it repeats directly or through a
// merge.
TEST(RuleFileDecode, SyntaxAndStructureErrors) {
  const ErrorCase cases[] = {
      {"match:\n  - expstr: a\n   group_remove: [b]\n",
       "yaml: line 3: did not find expected '-' indicator"},
      {"match:\n  - expstr: a\n  bad\n", "yaml: line 4: could not find expected ':'"},
      {"match: [a, b\n", "yaml: line 2: did not find expected ',' or ']'"},
      {"match: [*missing]\n", "yaml: line 1: found undefined alias"},
      {"match: &m [*m]\n", "yaml: line 1: anchor 'm' value contains itself"},
      {"match: [&r {<<: *r}]\n", "yaml: line 1: anchor 'r' value contains itself"},
      {"match: [{<<: 1}]\n", "yaml: map merge requires map or sequence of maps as the value"},
      {"match: [{<<: ~}]\n", "yaml: map merge requires map or sequence of maps as the value"},
      {"a: &a {expstr: x}\nmatch: [{<<: [*a, [b]]}]\n",
       "yaml: map merge requires map or sequence of maps as the value"},
      // A fault in the first document is found even past shape problems.
      {"match: 1\n---\nfine: yes\n", kShape + "line 1: cannot unmarshal !!int `1` into []Match"},
  };
  for (const ErrorCase& c : cases) {
    Result<Expconf> got = DecodeExpconf(c.yaml);
    ASSERT_FALSE(got.ok()) << c.yaml;
    EXPECT_EQ(got.error().text, c.error) << c.yaml;
  }
  // Where the value of a key nobody reads goes unvisited, so do its faults.
  EXPECT_TRUE(DecodeExpconf("other: &o [*o]\nalso: {<<: 1}\n").ok());
}

// Nine levels of nine aliases each: 9^9 leaves if it were expanded.
std::string NineByNine(const char* leaf) {
  // l0 anchors the leaf, and each later level is a nine-entry flow list of the level below. Fully
  // expanded, l9 would yield 9^9 = 387,420,489 leaves.
  std::string yaml = "l0: &l0 " + std::string(leaf) + "\n";
  for (int level = 1; level <= 9; ++level) {
    std::string previous = "*l" + std::to_string(level - 1);
    yaml += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " [";
    // Puts a comma before every alias except the first, so level 1 reads "[*l0, *l0, ...]" with
    // nine entries.
    for (int i = 0; i < 9; ++i) yaml += (i ? ", " : "") + previous;
    yaml += "]\n";
  }
  return yaml;
}

// The first two cases check only failure, since the existing comment notes they break on shape
// before any deep expansion. The rest require the exact aliasing message.
TEST(RuleFileDecode, AliasExpansionIsBounded) {
  const std::string kExcessive = "yaml: document contains excessive aliasing";
  // Lists of lists never fit the records, so these stop at the first level.
  EXPECT_FALSE(DecodeExpconf(NineByNine("x") + "match: *l9\n").ok());
  EXPECT_FALSE(DecodeExpconf(NineByNine("x") + "match: [{group_remove: *l9}]\n").ok());

  // A rule whose removal list is long, aliased many times, does fit.
  std::string many = "list: &list [";
  // The loops give 2001 list entries and 2001 rule aliases, so expansion would mean 2001 × 2001 =
  // 4,004,001 removal strings. Decoding must fail with the aliasing error rather than build them.
  for (int i = 0; i < 2000; ++i) many += "x,";
  many += "x]\nrule: &rule {expstr: e, group_remove: *list}\nmatch: [";
  for (int i = 0; i < 2000; ++i) many += "*rule,";
  many += "*rule]\n";
  Result<Expconf> multiplied = DecodeExpconf(many);
  ASSERT_FALSE(multiplied.ok());
  EXPECT_EQ(multiplied.error().text, kExcessive);

  // So does one long scalar named by a few aliases.
  std::string long_text = "text: &t " + std::string(8 << 20, 'a') + "\nmatch: [{group_remove: [";
  for (int i = 0; i < 20; ++i) long_text += "*t,";
  long_text += "*t]}]\n";
  Result<Expconf> copied = DecodeExpconf(long_text);
  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(copied.error().text, kExcessive);

  // Visits without aliases cost nothing, however many.
  std::string plain = "match: [{group_remove: [";
  // The loop writes kMaxAliasedNodeVisits + 10 entries and the final "x" adds one more, which
  // explains the count checked below. Unaliased nodes past the bound must still decode.
  for (std::size_t i = 0; i < kMaxAliasedNodeVisits + 10; ++i) plain += "x,";
  plain += "x]}]\n";
  Result<Expconf> big = DecodeExpconf(plain);
  ASSERT_TRUE(big.ok()) << big.error().text;
  EXPECT_EQ(big.value().Match.at(0).GroupRemove.size(), kMaxAliasedNodeVisits + 11);
}

// The \0 escape inside double quotes must give a real NUL byte. The expected string has an
// explicit length of 3 so it is not cut at that byte.
TEST(RuleFileDecode, NulBytesInEscapesReachTheText) {
  Result<Expconf> got = DecodeExpconf("match: [{expstr: \"a\\0b\"}]\n");
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_EQ(got.value().Match.at(0).Expstr, std::string("a\0b", 3));
}

// The cases cover empty rules, quote and backslash characters, words that read as null, a leading
// dash or colon, leading and trailing spaces, control bytes, an embedded NUL and multi-byte UTF-8
// sequences.
TEST(RuleFileEncode, DecodesBackToTheSameRules) {
  const Expconf cases[] = {
      Rules({}),
      Rules({{}}),
      Rules({{"f\\(([^)]*)\\)", {"(,\\s*\\d+)", ""}}, {"", {"x"}}}),
      Rules(
          {{"\"quoted\" and 'single' \\", {"~", "null", "- x", "#c", "a: b", " lead", "trail "}}}),
      Rules({{"line\nbreak\r\n\ttab", {std::string("nul\0byte", 8), "\x7F\x01\x1B"}}}),
      Rules({{"\xC2\x85 \xE2\x80\xA8 \xE2\x80\xA9 \xEF\xBB\xBF \xC2\x80",
              {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xEF\xBF\xBE"}}}),
  };
  for (const Expconf& expconf : cases) {
    // Only equality after decoding is checked, so the encoder may use any quoting or style that
    // reads back to the same rules.
    std::string yaml = EncodeExpconf(expconf);
    Result<Expconf> back = DecodeExpconf(yaml);
    ASSERT_TRUE(back.ok()) << yaml << "\n" << back.error().text;
    EXPECT_EQ(back.value(), expconf) << yaml;
  }
}

// The expected "(\t)" holds a real tab character. second_document.yaml must yield only its first
// document's rules, as DecodeExpconf does with strings.
TEST(RuleFileRead, ReadsAndDecodesTheFile) {
  files::RealFileSystem files;
  Result<std::vector<Match>> rules = ReadFromYamlFile(kRules + "two_rules.yaml", files);
  ASSERT_TRUE(rules.ok()) << rules.error().text;
  EXPECT_THAT(rules.value(), ElementsAre(Match{"f\\(([^)]*)\\)", {"(,\\s*\\d+)", "(\t)"}},
                                         Match{"cudaMalloc", {"(x)"}}));

  Result<std::vector<Match>> comments = ReadFromYamlFile(kRules + "comments_only.yaml", files);
  ASSERT_TRUE(comments.ok()) << comments.error().text;
  EXPECT_TRUE(comments.value().empty());

  Result<std::vector<Match>> second = ReadFromYamlFile(kRules + "second_document.yaml", files);
  ASSERT_TRUE(second.ok()) << second.error().text;
  EXPECT_THAT(second.value(), ElementsAre(Match{"first", {}}));
}

// A missing file gives "open <path>: no such file or directory". For a directory, the expected
// text is whatever files::ReadWholeFile reports, so ReadFromYamlFile must return read errors
// unwrapped.
TEST(RuleFileRead, FileErrorsPassThroughUnchanged) {
  files::RealFileSystem files;
  const std::string missing = kRules + "no_such_file.yaml";
  Result<std::vector<Match>> rules = ReadFromYamlFile(missing, files);
  ASSERT_FALSE(rules.ok());
  EXPECT_EQ(rules.error().text, "open " + missing + ": no such file or directory");

  Result<std::vector<Match>> directory = ReadFromYamlFile(kRules, files);
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().text, files::ReadWholeFile(kRules).error().text);
}

}  // namespace
}  // namespace regprune

namespace regprune {
namespace {

// Positions are 1-based line and column. A rule's position is its value's first character: the e
// of expstr at column 5, or the ~ of a null item, not the dash. Scalar positions point at the
// opening quote. Keys that are not read are listed in document order with the keys the surrounding
// mapping accepts, so "group_removes" lists expstr and group_remove, and "other" lists match.
TEST(RuleFileDetails, PositionsAndIgnoredKeysLeaveTheRulesAsTheyAre) {
  const std::string yaml =
      "match:\n"
      "  - expstr: 'a(b)'\n"
      "    group_removes: ['x']\n"
      "    group_remove:\n"
      "      - '(b)'\n"
      "      - \"(c)\"\n"
      "  - ~\n"
      "other: 1\n";
  RuleFileDetails details;
  // Passing the details pointer only fills the side record. The decoded rules must equal those of
  // a call without it.
  Result<Expconf> with = DecodeExpconf(yaml, &details);
  Result<Expconf> without = DecodeExpconf(yaml);
  ASSERT_TRUE(with.ok()) << with.error().text;
  EXPECT_EQ(with.value(), without.value());

  ASSERT_EQ(details.rules.size(), 2u);
  EXPECT_EQ(details.rules[0].rule, (SourcePosition{2, 5}));
  EXPECT_EQ(details.rules[0].expstr, (SourcePosition{2, 13}));
  EXPECT_THAT(details.rules[0].group_remove, ElementsAre(SourcePosition{5, 9}, SourcePosition{6, 9}));
  EXPECT_EQ(details.rules[1].rule, (SourcePosition{7, 5}));
  ASSERT_EQ(details.ignored_keys.size(), 2u);
  EXPECT_EQ(details.ignored_keys[0].key, "group_removes");
  EXPECT_EQ(details.ignored_keys[0].at, (SourcePosition{3, 5}));
  EXPECT_THAT(details.ignored_keys[0].known, ElementsAre("expstr", "group_remove"));
  EXPECT_EQ(details.ignored_keys[1].key, "other");
  EXPECT_THAT(details.ignored_keys[1].known, ElementsAre("match"));
}

}  // namespace
}  // namespace regprune
