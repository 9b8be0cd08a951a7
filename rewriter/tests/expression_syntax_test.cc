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
  EXPECT_EQ(ReadFirstLiterals(c.source), c.first_literals);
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

std::string Repeated(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string Nested(const std::string& opening, const std::string& inside, size_t levels) {
  return Repeated(opening, levels) + inside + Repeated(")", levels);
}

// Shapes the engine accepts at any depth or length. Each is read without
// the stack growing with its depth, in time linear in its length; one nested
// too deeply to read is not understood, and its \C is still found.
TEST(ExpressionSyntax, DeepAndLongExpressionsAreReadOrLeftUnsure) {
  const struct {
    std::string source;
    bool understood;
    bool any_byte;
    std::vector<std::string> first_literals;
  } cases[] = {
      {Nested("(?:", "ab", 100'000), false, false, {}},
      {Nested("(", "ab", 100'000), false, false, {}},
      {Nested("(?:ab|", "cd", 100'000), false, false, {}},
      {Nested("(?:", "a\\C", 100'000), false, true, {}},
      {"ab" + Repeated("\\Q\\E*", 100'000), false, false, {}},
      {"ab" + Repeated("\\Q\\E{1}", 100'000), false, false, {}},
      {"ab" + Repeated("(?i)?", 100'000) + "\\C", false, true, {}},
      // Each group repeated 100 times over, after what it follows: 50 levels
      // of groups, 5,000 of the tree.
      {Repeated("(?:b", 50) + "a" + Repeated(")" + Repeated("\\Q\\E*", 100), 50), false, false, {}},
      // Deep, but not too deep to read.
      {Nested("(?:", "ab", 150), true, false, {"ab"}},
      {Nested("(?:a", "b", 150), true, false, {Repeated("a", 150) + "b"}},
      // Long and flat.
      {"ab" + Repeated("\\s*", 100'000) + "[^;]*", true, false, {"ab"}},
      {"ab" + Repeated("(?:)", 100'000), true, false, {"ab"}},
      {"ab" + Repeated("c", 100'000), true, false, {"ab" + Repeated("c", 100'000)}},
      // The engine itself takes time quadratic in the length of this one.
      {"ab[" + Repeated("[:a", 10'000) + "]", true, false, {"ab"}},
      {"ab" + Repeated("[[:alpha:]]", 100'000), true, false, {"ab"}},
  };
  for (const auto& c : cases) {
    const std::string shown = c.source.substr(0, 40);
    re2::RE2 compiled(c.source, re2::RE2::Quiet);
    ASSERT_TRUE(compiled.ok()) << shown << ": " << compiled.error();
    const ExpressionReading reading = ReadExpression(c.source, compiled);
    EXPECT_EQ(reading.understood, c.understood) << shown;
    EXPECT_EQ(reading.any_byte, c.any_byte) << shown;
    EXPECT_EQ(HoldsAnyByteEscape(c.source), c.any_byte) << shown;
    EXPECT_EQ(reading.first_literals, c.first_literals) << shown;
    EXPECT_EQ(ReadFirstLiterals(c.source), c.first_literals) << shown;
    EXPECT_TRUE(BoundsAgree(compiled, reading.first_literals)) << shown;
  }
}

// A repeated character that folds to a first literal's first byte lets one
// try run over every place of that literal; U+212A folds to k and U+017F to
// s, which the engine's folding knows and ASCII's does not.
TEST(ExpressionSyntax, BoundedTriesKnowTheCaseFoldPartnersOfFirstBytes) {
  const std::pair<const char*, bool> cases[] = {
      {R"(kk(?i:\x{212A})*\s)", false},
      {R"(kk(?i:k)*\s)", false},
      {R"(kk(?i:[\x{212A}])*\s)", false},
      {R"(ss(?i)\x{17F}*\s)", false},
      {R"(SS(?i)\x{17F}+\s)", false},
      {R"(kk(?i:\x{17F})*\s)", true},
      {R"(kk\x{212A}*\s)", true},
      {R"(ab(?i:\x{212A})*\s)", true},
      {R"(kk(?i:x)*\s)", true},
  };
  for (const auto& [source, bounded] : cases) {
    EXPECT_EQ(Read(source).bounded_tries, bounded) << source;
  }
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
