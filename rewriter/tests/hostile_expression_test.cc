// Expressions and texts chosen to break things: every way an expression can
// fail to compile, very large expressions, NUL bytes, and selections that
// match the empty string everywhere.
#include <gtest/gtest.h>

#include <string>

#include "expression.h"
#include "rewriting.h"

namespace regprune {
namespace {

TEST(HostileExpression, EveryKindOfCompileFailureIsReported) {
  const std::pair<std::string, std::string> cases[] = {
      {"(", "missing ): ("},
      {")", "unexpected ): )"},
      {"[a", "missing ]: [a"},
      {"[z-a]", "invalid character class range: z-a"},
      {"*", "no argument for repetition operator: *"},
      {"a**", "bad repetition operator: **"},
      {"a{1001}", "invalid repetition size: {1001}"},
      {"a{2,1}", "invalid repetition size: {2,1}"},
      {"((a{100}){100}){100}", "invalid repetition size: {100}"},
      {"\\", "trailing \\"},
      {"\\8", "invalid escape sequence: \\8"},
      {"\\pX", "invalid character class range: \\pX"},
      {"[[:foo:]]", "invalid character class range: [:foo:]"},
      {"(?P<>a)", "invalid named capture group: (?P<>"},
      {"(?z)", "invalid perl operator: (?z"},
      {"(?i", "invalid perl operator: (?i"},
      {"\\x{110000}", "invalid escape sequence: \\x{110000"},
      {"(?<=a)b", "invalid perl operator: (?<"},
      {"a\xFF", "invalid UTF-8"},
  };
  for (const auto& [expression, reason] : cases) {
    auto compiled = CompileExpression(expression);
    ASSERT_FALSE(compiled.ok()) << expression;
    EXPECT_EQ(compiled.error().text,
              "regexp: Compile(" + QuoteExpression(expression) + "): " + reason);
  }
}

TEST(HostileExpression, ExpressionOverTheMemoryBudgetIsACompileError) {
  std::string alternatives;
  while (alternatives.size() < 1'000'000) alternatives += "a|";
  for (const std::string& expression : {std::string(1'000'000, 'a'), alternatives + "(b)"}) {
    auto compiled = CompileExpression(expression);
    ASSERT_FALSE(compiled.ok()) << expression.substr(0, 30);
    EXPECT_EQ(compiled.error().text,
              "regexp: Compile(`" + expression + "`): pattern too large - compile failed");
  }
}

TEST(HostileExpression, MillionCharacterExpressionWithinBudgetWorks) {
  const std::string expression = "([" + std::string(1'000'000, 'a') + "])";
  auto out = HandleExpconf("xaax", {{expression, {expression}}});
  ASSERT_TRUE(out.ok()) << out.error().text.substr(0, 200);
  EXPECT_EQ(out.value(), "xx");
}

std::string Repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Depths and lengths far past what the expression reader reads, in the
// selecting and in the removal expression, and case-fold partners that
// repeat a first literal's first byte: each rewrites exactly.
TEST(HostileExpression, DeepNestingLongRunsAndFoldPartnersRewriteExactly) {
  const size_t n = 100'000;
  const std::string nested_a = Repeated("(?:", n) + "a" + Repeated(")", n);
  const std::string nested_group = Repeated("(?:", n) + "(a)" + Repeated(")", n);
  const std::string ks = Repeated("k", 80'000);
  const std::string ss = Repeated("s", 80'000);
  const struct {
    std::string selecting, removal, text, after;
  } cases[] = {
      {nested_a, "(a)", "xaay\n", "xy\n"},
      {"a+", nested_group, "xaay\n", "xy\n"},
      {"a" + Repeated("\\Q\\E*", n), "(a)", "xaay\n", "xy\n"},
      {"x" + Repeated("(?:)", n) + "a+", nested_group, "xaay\n", "xy\n"},
      {R"(kk(?i:\x{212A})*\s)", "(k)", ks, ks},
      {R"(kk(?i:\x{212A})*\s)", "(k)", "kk\xE2\x84\xAA\xE2\x84\xAA\n" + ks, "\xE2\x84\xAA\xE2\x84\xAA\n" + ks},
      // Folded, U+017F and s both continue the match; the removal cuts s only.
      {R"(ss(?i)\x{17F}*\s)", "(s)", ss + "\xC5\xBF \n", "\xC5\xBF \n"},
  };
  for (const auto& c : cases) {
    auto out = HandleExpconf(c.text, {{c.selecting, {c.removal}}});
    ASSERT_TRUE(out.ok()) << c.selecting.substr(0, 40) << ": " << out.error().text.substr(0, 200);
    EXPECT_TRUE(out.value() == c.after) << c.selecting.substr(0, 40);
  }
}

TEST(HostileExpression, NulBytesInExpressionsAndText) {
  const std::string text("a\0b\0c", 5);
  auto out = HandleExpconf(text, {{std::string("\0b", 2), {std::string("(\0)", 3)}}});
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value(), std::string("ab\0c", 4));
  auto bad = CompileExpression(std::string("(\0", 2));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text, "regexp: Compile(\"(\\x00\"): missing ): (" + std::string(1, '\0'));
}

TEST(HostileExpression, SelectionMatchingEmptyEverywhereFinishes) {
  const std::string unit = "xx y\xFF z\n";
  constexpr size_t kUnits = (1 << 20) / 10;
  auto repeated = [](const std::string& piece) {
    std::string text;
    for (size_t i = 0; i < kUnits; ++i) text += piece;
    return text;
  };
  const std::string text = repeated(unit);
  const struct {
    const char* selecting;
    const char* removal;
    std::string unit_after;
  } cases[] = {
      {"", "(x)", unit},                      // only empty spans: nothing to cut
      {"(?:)|x", "(x)", unit},                // the empty alternative is preferred
      {"\\b", "(x)", unit},
      {"x*", "(x)", " y\xFF z\n"},            // runs of x are spans
      {"$|x", "(x)", " y\xFF z\n"},
      {"(?s).+", "(x*)", " y\xFF z\n"},       // one span; x* cuts every x in it
  };
  for (const auto& c : cases) {
    auto out = HandleExpconf(text, {{c.selecting, {c.removal}}});
    ASSERT_TRUE(out.ok()) << c.selecting;
    EXPECT_TRUE(out.value() == repeated(c.unit_after)) << c.selecting;
  }
}

}  // namespace
}  // namespace regprune
