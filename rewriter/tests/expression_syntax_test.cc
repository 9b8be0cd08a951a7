#include "expression_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace regprune {
namespace {

ExpressionReading Read(const std::string& source) {
  re2::RE2 compiled(source, re2::RE2::Quiet);
  EXPECT_TRUE(compiled.ok()) << source << ": " << compiled.error();
  return ReadExpression(source, compiled);
}

struct ReadingCase {
  std::string source;
  std::vector<std::string> first_literals;
  bool may_hold_line_feed;
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.source; }

class Readings : public ::testing::TestWithParam<ReadingCase> {};

// Each construct of the syntax, where it could be misread: a class that ends
// later than it seems, quoted text, an escape naming a character, flags that
// hold to the end of their group.
TEST_P(Readings, ReadsEachConstruct) {
  const ReadingCase& c = GetParam();
  const ExpressionReading reading = Read(c.source);
  EXPECT_TRUE(reading.understood);
  EXPECT_EQ(reading.first_literals, c.first_literals);
  EXPECT_EQ(reading.may_hold_line_feed, c.may_hold_line_feed);
  re2::RE2 compiled(c.source, re2::RE2::Quiet);
  EXPECT_TRUE(BoundsAgree(compiled, reading.first_literals));
}

TEST(ExpressionSyntax, BoundsTellAWrongFirstLiteral) {
  re2::RE2 compiled("abc[[:alpha:](]|xyz");
  EXPECT_FALSE(BoundsAgree(compiled, {"abc"}));
  EXPECT_TRUE(BoundsAgree(compiled, {"abc", "xyz"}));
  // Bounds cut short: no match can begin a text; an assertion inside.
  EXPECT_TRUE(BoundsAgree(re2::RE2("\\b\tab"), {"\tab"}));
  EXPECT_TRUE(BoundsAgree(re2::RE2("ab$c"), {"abc"}));
  EXPECT_FALSE(BoundsAgree(re2::RE2("ab$c|xy"), {"abc"}));
}

INSTANTIATE_TEST_SUITE_P(
    ExpressionSyntax, Readings,
    ::testing::Values(
        ReadingCase{"abc", {"abc"}, false},
        ReadingCase{R"(\bcuda(?:Memset|Memcpy2D)(?:Async)?\s*\()",
                    {"cudaMemcpy2D", "cudaMemset"},
                    true},
        ReadingCase{"abc[[:alpha:](]|xyz", {"abc", "xyz"}, false},
        ReadingCase{"abc[[:digit:][]|xyz", {"abc", "xyz"}, false},
        ReadingCase{"ab[]|(]|xy", {"ab", "xy"}, false},
        ReadingCase{"ab[^]|(]|xy", {"ab", "xy"}, true},
        ReadingCase{"ab[[:^alpha:]]", {"ab"}, true},
        ReadingCase{"ab[[:]|xy", {"ab", "xy"}, false},
        ReadingCase{R"(\Q(a|[\E|xyz)", {"(a|[", "xyz"}, false},
        ReadingCase{R"(\Qab\nc)", {"ab\\nc"}, false},
        ReadingCase{"\\Qab\nc", {"ab\nc"}, true},
        ReadingCase{R"(ab\x{A}|cd)", {"ab\n", "cd"}, true},
        ReadingCase{R"(ab\12)", {"ab\n"}, true},
        ReadingCase{R"(ab\0123)", {"ab\n3"}, true},
        ReadingCase{R"(ab\x41\.)", {"abA."}, false},
        ReadingCase{R"(\p{Greek}ab)", {}, false},
        ReadingCase{R"(ab\pL|ab\PL)", {"ab"}, true},
        ReadingCase{R"(ab[\p{^Greek}])", {"ab"}, true},
        ReadingCase{"(?i)ab", {}, false},
        ReadingCase{"(?i:ab)cd|(?i)--", {}, false},
        ReadingCase{"(?i)-(?-i)-ab", {"--ab"}, false},
        ReadingCase{"a(?i)b|cd", {}, false},
        ReadingCase{"(?s:ab.)|ab", {"ab"}, true},
        ReadingCase{"(?s)(?-s:ab.)", {"ab"}, false},
        ReadingCase{"(?m)^ab$", {"ab"}, false},
        ReadingCase{"(?U)ab+", {"ab"}, false},
        ReadingCase{"(?P<name>ab)|(c)d", {"ab", "cd"}, false},
        ReadingCase{"ab{2}c", {"ab"}, false},
        ReadingCase{"ab{01}c", {"ab{01}c"}, false},
        ReadingCase{"ab?c", {"abc", "ac"}, false},
        ReadingCase{"abc|", {}, false},
        ReadingCase{"ab|abcd", {"ab"}, false},
        ReadingCase{"ab\\s", {"ab"}, true},
        // What a repetition applies to after a flag setting or quoted text.
        ReadingCase{"abca(?i)?", {"abc"}, false},
        ReadingCase{"ab(?i)(?s)+", {"ab"}, false},
        ReadingCase{R"(ab\Q\E{0}c)", {"ac"}, false},
        ReadingCase{R"(\Qabc\E?)", {"ab"}, false},
        ReadingCase{"x\\Qa\nb\\E{0}", {"xa\n"}, true},
        ReadingCase{"caf\xC3\xA9|xy\xC3\xA9", {"caf", "xy"}, false}));

TEST(ExpressionSyntax, AnyByteEscapeOutsideQuotedText) {
  EXPECT_TRUE(HoldsAnyByteEscape(R"(a\C)"));
  EXPECT_TRUE(HoldsAnyByteEscape(R"(\Q\\E\C)"));
  EXPECT_FALSE(HoldsAnyByteEscape(R"(\Q\C\E)"));
  EXPECT_FALSE(HoldsAnyByteEscape(R"(\\C)"));
  EXPECT_FALSE(HoldsAnyByteEscape(R"(\Qa\C)"));
}

// A reading the parser cannot vouch for claims nothing.
TEST(ExpressionSyntax, UnknownConstructsClaimNothing) {
  re2::RE2 compiled("abc");
  // Read against an expression with another count of groups.
  const ExpressionReading reading = ReadExpression("(abc)", compiled);
  EXPECT_FALSE(reading.understood);
  EXPECT_TRUE(reading.may_hold_line_feed);
  EXPECT_TRUE(reading.first_literals.empty());
}

}  // namespace
}  // namespace regprune
