/*
 * Tests HandleExpconf, which applies a list of rules to a text and returns the rewritten text or
 * an error. Each rule pairs a selecting expression with removal expressions: every span the
 * selecting expression matches is searched with each removal in turn, and the bytes of the capture
 * groups that matched are cut. One table of named cases checks the results: anchors, flags,
 * invalid UTF-8, group and alternation behavior, rule order, and the literal searches that narrow
 * where matching runs. A second table checks which bad expressions fail a run and with what text,
 * and two direct tests of removeGroupBytes show that a removal sees its span alone.
 */
#include "rewriting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace regprune {
namespace {

// One row of the results table, which names the test.
struct RewriteCase {
  const char* name;
  std::string text;
  // Rules run in list order; each is written as {selecting, {removals}}.
  std::vector<Match> rules;
  // The text expected once every rule has run.
  std::string expected;
};

// gtest prints a failing parameter through PrintTo; the name alone keeps the message readable.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class RewritingCases : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewritingCases, RewritesAsExpected) {
  const RewriteCase& c = GetParam();
  // Each rule reads the text the rules before it left. In RulesApplyInOrder, the first rule turns
  // "f(x, 1) g(y)" into "f(x) g(y)", and only that text holds a match of the second rule's
  // selecting expression, whose space is then cut.
  auto out = HandleExpconf(c.text, c.rules);
  // gtest builds the streamed message only when the assertion fails, so error() is read only on a
  // failed run, and value() only after success.
  ASSERT_TRUE(out.ok()) << out.error().text;
  EXPECT_EQ(out.value(), c.expected);
}

// Selects a call of f from "f(" up to its first ")". In the first case the spans are "f(a, 1, b)"
// and "f(3, 4)": ", 1" and ", 4" are cut, but ", 2" lies between the spans and stays.
const std::string kCall = R"(f\([^)]*\))";

// Builds long repeated texts for the cases that need many literal places or many failed tries.
std::string Times(int count, std::string_view unit) {
  std::string text;
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}

// Further traces: in RemovalCaretAnchorsToSpanStart, \w+ yields the spans "abc", "bad" and "aa",
// and ^(a) cuts only a span's first "a", so "bad" keeps its own. In
// SelectionSkipsEmptyMatchAfterMatch, a* on "baaac" gives an empty span at 0, then "aaa", and no
// empty span right after it, so all three "a" go. In SecondRemovalSeesFirstResult, (\d) turns
// "[a1b2]" into "[ab]" before (ab) runs on it. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Rewriting, RewritingCases,
    ::testing::Values(
        RewriteCase{"CutsGroupsInsideSelectedSpansOnly",
                    "x f(a, 1, b) y, 2; f(3, 4)",
                    {{kCall, {R"((,\s*\d+))"}}},
                    "x f(a, b) y, 2; f(3)"},
        RewriteCase{"RuleWithoutRemovalsChangesNothing", "f(a, 1)", {{kCall, {}}}, "f(a, 1)"},
        RewriteCase{
            "RemovalWithoutGroupsChangesNothing", "f(a, 1)", {{kCall, {R"(,\s*\d+)"}}}, "f(a, 1)"},
        RewriteCase{"EmptySelectingExpressionChangesNothing", "abc", {{"", {"(.)"}}}, "abc"},
        RewriteCase{
            "RemovalCaretAnchorsToSpanStart", "abc bad aa", {{R"(\w+)", {"^(a)"}}}, "bc bad a"},
        RewriteCase{"RemovalDollarAnchorsToSpanEnd", "ab;ab", {{"ab", {"(b)$"}}}, "a;a"},
        RewriteCase{"SelectingCaretAnchorsToTextStart", "aba aba", {{R"(^\w+)", {"(a)"}}}, "b aba"},
        RewriteCase{"MultilineFlagAnchorsAtLines", "#a\n#b", {{R"((?m)^#\w)", {"(#)"}}}, "a\nb"},
        RewriteCase{"DotStopsAtNewlineUnlessDotAll",
                    "a\nb",
                    {{"a.b", {"(\n)"}}, {"(?s)a.b", {"(\n)"}}},
                    "ab"},
        RewriteCase{"RulesApplyInOrder",
                    "f(x, 1) g(y)",
                    {{kCall, {R"((, \d))"}}, {R"(\w\(\w\) \w)", {R"(( ))"}}},
                    "f(x)g(y)"},
        RewriteCase{"SecondRemovalSeesFirstResult",
                    "[a1b2]",
                    {{R"(\[[^\]]*\])", {R"((\d))", "(ab)"}}},
                    "[]"},
        RewriteCase{"SelectionSkipsEmptyMatchAfterMatch", "baaac", {{"a*", {"(a)"}}}, "bc"},
        RewriteCase{
            "WordBoundaryLooksBeforeSearchPosition", "xfoo foo", {{R"(\bfoo)", {"(o)"}}}, "xfoo f"},
        RewriteCase{"EmptyRemovalMatchesCutNothing", "axxb", {{".+", {"(x*)"}}}, "ab"},
        RewriteCase{"MultibyteCharacters", "aééb é", {{"aé+", {"(é)"}}}, "ab é"},
        RewriteCase{"InvalidByteMatchesDot",
                    "\xFE a\xFF"
                    "b \xFE",
                    {{"a.b", {"a(.)b"}}},
                    "\xFE ab \xFE"},
        RewriteCase{"InvalidByteMatchesNegatedClass",
                    "a\xFF"
                    "b",
                    {{"a[^x]b", {"([^ab])"}}},
                    "ab"},
        RewriteCase{"InvalidBytesPassThroughOutsideGroups",
                    "\xC3(\xFF,1)\xE2\x82",
                    {{R"(\(.*\))", {"(,1)"}}},
                    "\xC3(\xFF)\xE2\x82"},
        RewriteCase{"TruncatedSequenceIsOneCharacterPerByte",
                    "<\xE2\x82>",
                    {{"<..>", {"<(.).>"}}},
                    "<\x82>"},
        RewriteCase{"NestedGroupsCutTheirUnion", "xaby", {{"x.*y", {"((a)b)"}}}, "xy"},
        RewriteCase{
            "GroupOutsideTheTakenAlternativeCutsNothing", "<ab>", {{"<.*>", {"(a)|(b)"}}}, "<>"},
        RewriteCase{"OptionalGroupThatMatchedNothing",
                    "[xz][xyz]",
                    {{R"(\[[^\]]*\])", {"x(y)?z"}}},
                    "[xz][xz]"},
        RewriteCase{"RepeatedGroupsOutOfTextOrder", "<ba>", {{"<.*>", {"(?:(a)|(b))+"}}}, "<>"},
        RewriteCase{"AlternativesAreLeftmostFirstNotLongest", "ab", {{"a|ab", {"(b)"}}}, "ab"},
        RewriteCase{
            "PerlClassesAreAscii", "1\xD9\xA3 2", {{R"(\d\S* \d)", {R"((\d))"}}}, "\xD9\xA3 "},
        RewriteCase{"UnicodeClassesAreAvailable", "xéy1", {{R"(\pL+)", {R"((\pL))"}}}, "1"},
        RewriteCase{
            "NulBytesAreOrdinaryBytes", std::string("a\0b", 3), {{"a.b", {"a(\\x00)"}}}, "ab"},
        // A pass is skipped when the text lacks a literal every match holds,
        // and a search begins where the literal every match starts with
        // stands: both must still find what the engine would match.
        RewriteCase{"LiteralInAnyCase",
                    "x CUDAmemcpy(a) y",
                    {{"(?i)cudamemcpy\\(a\\)", {"(\\(a\\))"}}},
                    "x CUDAmemcpy y"},
        RewriteCase{"KelvinSignFoldsToK",
                    "\xE2\x84\xAA"
                    "ernel",
                    {{"(?i)kernel", {"(e)r"}}},
                    "\xE2\x84\xAA"
                    "rnel"},
        RewriteCase{"LongSFoldsToS",
                    "\xC5\xBF"
                    "tream",
                    {{"(?i)stream", {"(t)"}}},
                    "\xC5\xBF"
                    "ream"},
        RewriteCase{"LiteralBeyondAscii", "caf\xC3\x89!", {{"(?i)café!", {"(!)"}}}, "caf\xC3\x89"},
        RewriteCase{"LiteralAcrossAnInvalidByte",
                    "ab\xFF"
                    "cd",
                    {{"ab\\x{FFFD}cd", {"(b)"}}},
                    "a\xFF"
                    "cd"},
        RewriteCase{"LiteralMadeByAnEarlierRule",
                    "cudaXMalloc(p)",
                    {{"cudaXMalloc", {"cuda(X)"}}, {"cudaMalloc\\(p\\)", {"(\\(p\\))"}}},
                    "cudaMalloc"},
        RewriteCase{"AlternationOutsideGroups", "xabc abd", {{"abd|xab", {"(b)"}}}, "xac ad"},
        RewriteCase{"AlternationInsideAGroup",
                    "__shfl_up_sync(x) __shfl_sync(y)",
                    {{"__shfl_(?:up_)?sync\\(", {"(_sync)"}}},
                    "__shfl_up(x) __shfl(y)"},
        RewriteCase{"RepeatedLastCharacter", "abd ab abcc", {{"abc?", {"(b)"}}}, "ad a acc"},
        RewriteCase{"LeadingWordBoundary", "xabc abc", {{"\\babc", {"(b)"}}}, "xabc ac"},
        RewriteCase{"EscapedPunctuation", "a.b( axb(", {{"a\\.b\\(", {"(b)"}}}, "a.( axb("},
        RewriteCase{"FlagsFirst", "ABC abc", {{"(?i)abc", {"(?i)(b)"}}}, "AC ac"},
        RewriteCase{"ClassHoldingAPipe", "abc|d abcd", {{"abc[|]d", {"(c)"}}}, "ab|d abcd"},
        // Brackets, classes and quoted text that hold what would open a group
        // or alternate outside them: the alternative without the literal
        // must still be found.
        RewriteCase{"PosixClassThenParenthesisInBrackets",
                    "xyz\n",
                    {{"abc[[:alpha:](]|xyz", {"(y)"}}},
                    "xz\n"},
        RewriteCase{"PosixClassThenBracketInBrackets",
                    "xyz\n",
                    {{"abc[[:digit:][]|xyz", {"(y)"}}},
                    "xz\n"},
        RewriteCase{"BracketFirstInBrackets", "xyz", {{"abc[](]|xyz", {"(y)"}}}, "xz"},
        RewriteCase{"QuotedTextHoldingAPipe", "a|b xyz", {{R"(\Qa|b\E|xyz)", {"(\\||y)"}}}, "ab xz"},
        RewriteCase{"QuotedTextToTheEnd", "x(a|y", {{R"(\Q(a|)", {"(\\|)"}}}, "x(ay"},
        // Where no match can hold a line feed, a search reads only the line
        // that holds a literal every match holds, or begins with.
        RewriteCase{"InnerLiteralOnALineWithoutAMatch",
                    "x_v2 cuA\ncuMem_v2(p)",
                    {{"\\bcu[A-Z]\\w*_v2\\b", {"(_v2)$"}}},
                    "x_v2 cuA\ncuMem(p)"},
        RewriteCase{"MatchBeginsBeforeTheInnerLiteral",
                    "int a;\n  cuMemAlloc_v2(&p);",
                    {{"\\bcu[A-Z]\\w*_v2\\b", {"(Alloc)"}}},
                    "int a;\n  cuMem_v2(&p);"},
        RewriteCase{"TwoMatchesOnOneLine",
                    "cuA_v2 cuB_v2\ncuC_v2",
                    {{"\\bcu[A-Z]\\w*_v2\\b", {"(_v2)$"}}},
                    "cuA cuB\ncuC"},
        RewriteCase{"WordBoundaryAfterALineFeed",
                    "xcuA_v2\ncuB_v2",
                    {{"\\bcu[A-Z]\\w*_v2\\b", {"(_v2)$"}}},
                    "xcuA_v2\ncuB"},
        RewriteCase{"InnerLiteralInAnyCase",
                    "x CU_X1\ncu_y2",
                    {{"(?i)cu_[a-z]\\d", {"(_)"}}},
                    "x CUX1\ncuy2"},
        // Where a match may hold a line feed, the engine is tried anchored
        // at each place of a first literal; one that fails says nothing of
        // the places after it.
        RewriteCase{"AnchoredTriesAtEachFirstLiteral",
                    "ab x cd  ab\ncd",
                    {{R"(\bab\s+cd|cd\s+ab)", {R"((\s+))"}}},
                    "ab x cdab\ncd"},
        RewriteCase{"ManyFailedTriesThenAMatch", Times(6000, "ab ") + "ab\ncd ab cd",
                    {{R"(ab\s+cd)", {R"((\s+))"}}}, Times(6000, "ab ") + "abcd abcd"},
        // Tries whose failures may read far are budgeted; those the head
        // rules out cost nothing, and once the budget is spent the engine
        // reads on unanchored, finding the same match.
        RewriteCase{"HeadRulesOutTriesThenAMatch", Times(3000, "ab ab\n") + "ab [x] ab[y;]",
                    {{R"(ab\s*\[[^;]*\])", {"([xy])"}}}, Times(3000, "ab ab\n") + "ab [] ab[y;]"},
        RewriteCase{"BudgetSpentThenAMatch", Times(3000, "ab[;") + "ab [x]\nab[y]",
                    {{R"(ab\s*\[[^;]*\])", {"([xy])"}}}, Times(3000, "ab[;") + "ab []\nab[]"},
        // A later rule is judged by the text the earlier ones left.
        RewriteCase{"LiteralJoinedByAnEarlierCut",
                    "zz_z zz",
                    {{"_", {"(_)"}}, {"zzz", {"(z)z"}}},
                    "zz zz"},
        RewriteCase{"LiteralBrokenByAnEarlierCut", "abcd abcd",
                    {{"bc", {"(b)"}}, {"abc", {"(c)"}}}, "acd acd"},
        RewriteCase{"LiteralJoinedAcrossCutsSideBySide", "abxycd",
                    {{"xy", {"(x)(y)"}}, {"bc", {"(b)"}}}, "acd"},
        // A rule's later removal expression searches the text its earlier
        // one left, literals joined there included.
        RewriteCase{"LiteralJoinedByTheRulesOwnEarlierPass", "a__b ab",
                    {{"ab|__", {"(__)", "(b)"}}}, "a a"},
        RewriteCase{"LiteralJoinedInTextThatIsNotUtf8", "\xFFzz_z",
                    {{"_", {"(_)"}}, {"zzz", {"(z)z"}}}, "\xFFzz"},
        // Too many places of one rule's literal to keep: it looks for them
        // itself, and a later rule still sees what its cuts joined.
        RewriteCase{"RuleWithMorePlacesThanAreKept", Times(10000, "ab ") + "x",
                    {{"ab", {"(b)"}}, {"a x", {"( )"}}}, Times(9999, "a ") + "ax"},
        // More cuts in one pass than are followed: the places of the
        // rules after it are found afresh.
        RewriteCase{"MoreCutsThanAreFollowed", Times(10000, "a_b "),
                    {{"_", {"(_)"}}, {"ab", {"(b)"}}}, Times(10000, "a ")},
        RewriteCase{"LiteralStartOnALineWithoutAMatch",
                    "abc\nabcd",
                    {{"abc\\w+", {"(d)"}}},
                    "abc\nabc"},
        RewriteCase{"InvalidBytesBeforeTheLiteral",
                    "\xFF\xFE"
                    "abc",
                    {{"abc", {"(b)"}}},
                    "\xFF\xFE"
                    "ac"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of these can match a line feed, so a search for an expression that
// holds one must read past the end of a line: in front of a literal every
// match begins with, and after one that only stands inside every match.
TEST(Rewriting, ConstructsThatMatchALineFeedAreSearchedAcrossLines) {
  // The text "xyz\nq xyz\nq" holds two matches, and each spans a line feed, so a search kept
  // within one line would leave the text unchanged. The removal (\n) cuts both line feeds, giving
  // "xyzq xyzq".
  for (std::string construct :
       {"\\s", "\\W", "\\D", "[^a]", "\\n", "\\x0A", "\\x{A}", "\\012", "[[:space:]]",
        "[[:cntrl:]]", "[^[:alpha:]]", "\\pC", "\\p{Cc}", "\\PL", "(?s).", "(?s:.)", "[\\s]",
        "[\\n]", "[\\x00-\\x7f]", "[\\W]", "(?i)[^a]", "\n", "(?:\\s|x)", "(?P<n>\\s)"}) {
    // \w* can match nothing, so the match still begins at "x", but "xyz" is then no longer the
    // start of every match.
    for (std::string expression : {"xyz" + construct + "q", "\\w*xyz" + construct + "q"}) {
      // The "\n" construct puts a raw line feed into the expression itself.
      auto out = HandleExpconf("xyz\nq xyz\nq", {{expression, {"(\n)"}}});
      ASSERT_TRUE(out.ok()) << expression << ": " << out.error().text;
      EXPECT_EQ(out.value(), "xyzq xyzq") << expression;
    }
  }
}

// With no bytes to select from, a rule whose selecting expression needs "x" leaves the empty text
// unchanged and reports no error.
TEST(Rewriting, EmptyTextStaysEmpty) {
  auto out = HandleExpconf("", {{"x", {"(x)"}}});
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value(), "");
}

// One row of the error table: the rules run on `text`, and the run either succeeds or fails with
// exactly `expected_error`.
struct CompileCase {
  const char* name;
  std::string text;
  std::vector<Match> rules;
  std::string expected_error;  // empty: the run succeeds
};

// Prints only the name of a failing row.
void PrintTo(const CompileCase& c, std::ostream* os) { *os << c.name; }

class CompileFailures : public ::testing::TestWithParam<CompileCase> {};

TEST_P(CompileFailures, FailWhenCompiledAndOnlyThen) {
  const CompileCase& c = GetParam();
  // An error, when one comes, replaces the whole result, even where earlier rules already applied,
  // as in LaterRuleFailsAfterEarlierApplied.
  auto out = HandleExpconf(c.text, c.rules);
  if (c.expected_error.empty()) {
    // The message is built only when this fails, that is, when error() is the thing to show.
    EXPECT_TRUE(out.ok()) << out.error().text;
  } else {
    ASSERT_FALSE(out.ok());
    // The text names the failing expression in backticks, followed by the reason.
    EXPECT_EQ(out.error().text, c.expected_error);
  }
}

// Traces: in BadRemovalInRuleThatSelectsNothing, "z" selects no span of "abc", so the bad removal
// "[b" never fails the run. In EmptyMatchAtStartStillCompilesRemoval, even an empty text gives the
// empty selecting expression one empty span, so its removal is compiled and fails.
// SkippedBadRuleBeforeABadRemoval and BadRemovalBeforeASkippedBadRule show the first failure in
// rule order is the one reported, whether or not the text holds the rule's literal.
// SkippedRulesThatCompile shows that valid rules whose literal is absent fail nothing.
INSTANTIATE_TEST_SUITE_P(
    Rewriting, CompileFailures,
    ::testing::Values(CompileCase{"BadSelectingWithoutRemovals",
                                  "abc",
                                  {{"a(", {}}},
                                  "regexp: Compile(`a(`): missing ): a("},
                      CompileCase{"BadRemovalInRuleThatSelects",
                                  "abc",
                                  {{"b", {"[b"}}},
                                  "regexp: Compile(`[b`): missing ]: [b"},
                      CompileCase{"BadRemovalInRuleThatSelectsNothing", "abc", {{"z", {"[b"}}}, ""},
                      CompileCase{"BadRemovalAfterPosixClassThenParenthesis",
                                  "xyz\n",
                                  {{"abc[[:alpha:](]|xyz", {"(y"}}},
                                  "regexp: Compile(`(y`): missing ): (y"},
                      CompileCase{"BadRemovalAfterPosixClassThenBracket",
                                  "xyz\n",
                                  {{"abc[[:digit:][]|xyz", {"(y"}}},
                                  "regexp: Compile(`(y`): missing ): (y"},
                      CompileCase{"EmptyMatchAtStartStillCompilesRemoval",
                                  "",
                                  {{"", {"(?P<"}}},
                                  "regexp: Compile(`(?P<`): invalid perl operator: (?P"},
                      CompileCase{"LaterRuleFailsAfterEarlierApplied",
                                  "abc",
                                  {{"a", {"(a)"}}, {"b", {}}, {"*", {}}},
                                  "regexp: Compile(`*`): no argument for repetition operator: *"},
                      CompileCase{"BackReferencesAreNotSupported",
                                  "aa",
                                  {{R"((a)\1)", {}}},
                                  "regexp: Compile(`(a)\\1`): invalid escape sequence: \\1"},
                      CompileCase{"AnyByteEscapeIsRefusedInSelecting",
                                  "\xC3\xA9" "a",
                                  {{R"(\C)", {R"((\C))"}}},
                                  "regexp: Compile(`\\C`): invalid escape sequence: \\C"},
                      CompileCase{"AnyByteEscapeIsRefusedInRemoval",
                                  "\xC3\xA9" "a",
                                  {{"a", {R"(a(\C))"}}},
                                  "regexp: Compile(`a(\\C)`): invalid escape sequence: \\C"},
                      // Rules whose literals the text lacks are not compiled,
                      // yet their errors show where a compile's would.
                      CompileCase{"BadSelectingWhoseLiteralTheTextLacks",
                                  "abc",
                                  {{"zzz(", {"(z)"}}},
                                  "regexp: Compile(`zzz(`): missing ): zzz("},
                      CompileCase{"BadSelectingWhoseLiteralTheTextHolds",
                                  "zzz(",
                                  {{"zzz(", {"(z)"}}},
                                  "regexp: Compile(`zzz(`): missing ): zzz("},
                      CompileCase{"BadSelectingWithoutALiteral",
                                  "abc",
                                  {{"[^)]*(", {"(z)"}}},
                                  "regexp: Compile(`[^)]*(`): missing ): [^)]*("},
                      CompileCase{"TooLargeWhoseLiteralTheTextLacks",
                                  "abc",
                                  {{R"(zzz\pL{1000})", {"(z)"}}},
                                  "regexp: Compile(`zzz\\pL{1000}`): pattern too large - "
                                  "compile failed"},
                      CompileCase{"SkippedBadRuleBeforeABadRemoval",
                                  "abc",
                                  {{"zzz(", {"(z)"}}, {"b", {"[b"}}},
                                  "regexp: Compile(`zzz(`): missing ): zzz("},
                      CompileCase{"BadRemovalBeforeASkippedBadRule",
                                  "abc",
                                  {{"b", {"[b"}}, {"zzz(", {}}},
                                  "regexp: Compile(`[b`): missing ]: [b"},
                      CompileCase{"SkippedRulesThatCompile",
                                  "abc",
                                  {{"zzz{3}", {"(z)"}}, {R"(zz\pL)", {"(z)"}}, {"b", {"(b)"}}},
                                  ""},
                      CompileCase{"LookaroundIsNotSupported",
                                  "aa",
                                  {{"a(?=a)", {}}},
                                  "regexp: Compile(`a(?=a)`): invalid perl operator: (?="}),
    [](const auto& info) { return std::string(info.param.name); });

// removeGroupBytes treats its argument as the whole span, so ^ and $ anchor to that span's ends.
TEST(RemoveGroupBytes, SearchesTheSpanAlone) {
  re2::RE2 removal("(^a|a$|b)");
  // In "abab a", ^a cuts the first "a", each "b" goes, the "a" at 2 is neither first nor last and
  // stays, and the final "a" is cut through a$, leaving "a ".
  EXPECT_EQ(removeGroupBytes("abab a", removal), "a ");
  // An empty span comes back empty.
  EXPECT_EQ(removeGroupBytes("", removal), "");
}

TEST(RemoveGroupBytes, SkipsEmptyMatchRightAfterAMatch) {
  // Matches "b" at 1, then the empty match at 2 is skipped, "b" at 3 follows.
  re2::RE2 removal("(b?)");
  EXPECT_EQ(removeGroupBytes("abbc", removal), "ac");
}

}  // namespace
}  // namespace regprune
