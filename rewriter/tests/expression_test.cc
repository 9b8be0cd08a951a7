#include "expression.h"

#include <gtest/gtest.h>

namespace regprune {
namespace {

TEST(QuoteExpression, ChoosesBackquotesOrEscapes) {
  struct Case {
    std::string expression;
    std::string quoted;
  };
  const Case cases[] = {
      {"a(", "`a(`"},
      {"a\t(", "`a\t(`"},
      {"é(\xEF\xBF\xBD", "`é(\xEF\xBF\xBD`"},
      {"a`(", "\"a`(\""},
      {"\"\\(\n", R"("\"\\(\n")"},
      {"\a\b\f\r\t\v(\n", R"("\a\b\f\r\t\v(\n")"},
      {std::string("\x01\x7f\0(", 4), R"("\x01\x7f\x00(")"},
      {"\xFF(", R"("\xff(")"},
      {"\xEF\xBB\xBF(", R"("\ufeff(")"},
      {"\n\xC2\xA0é\xF0\x9F\x98\x80\xF3\xA0\x80\x81", "\"\\n\\u00a0é\xF0\x9F\x98\x80\\U000e0001\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteExpression(c.expression), c.quoted) << c.quoted;
}

TEST(CompileExpression, ReportsTheEngineReason) {
  auto bad = CompileExpression("\n(");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text, "regexp: Compile(\"\\n(\"): missing ): \n(");
  EXPECT_TRUE(CompileExpression(std::string("a\0b", 3)).ok());
}

TEST(CompileExpression, UsesPerlSyntaxWithUnicodeClasses) {
  for (const char* expression : {R"(\d\s\w\b\pL\p{Greek})", "(?i)(?P<name>x)", R"(\\C)",
                             R"(\Q\C\E)", R"(\Qa\E\\C)"}) {
    auto compiled = CompileExpression(expression);
    EXPECT_TRUE(compiled.ok()) << expression;
  }
}

// \C would match a single byte of a character and so could cut a valid text
// into an invalid one: it is refused, and only where it is that escape.
TEST(CompileExpression, RefusesTheAnyByteEscape) {
  struct Case {
    std::string expression;
    std::string error;
  };
  const Case cases[] = {
      {R"(\C)", R"(regexp: Compile(`\C`): invalid escape sequence: \C)"},
      {R"((?i)a\C+)", R"(regexp: Compile(`(?i)a\C+`): invalid escape sequence: \C)"},
      {R"(\Q\E\C)", R"(regexp: Compile(`\Q\E\C`): invalid escape sequence: \C)"},
      {R"([\C])", R"(regexp: Compile(`[\C]`): invalid escape sequence: \C)"},
      {R"(\C()", R"(regexp: Compile(`\C(`): missing ): \C()"},
  };
  for (const Case& c : cases) {
    auto compiled = CompileExpression(c.expression);
    ASSERT_FALSE(compiled.ok()) << c.expression;
    EXPECT_EQ(compiled.error().text, c.error);
  }
}

TEST(CompileExpression, TooLargeIsACompileError) {
  auto big = CompileExpression("((a{100}){100}){100}");
  ASSERT_FALSE(big.ok());
  EXPECT_NE(big.error().text.find("regexp: Compile(`((a{100}){100}){100}`): "), std::string::npos);
}

// CheckExpression mostly parses instead of compiling: its answer, the
// error's text included, must be the compile's for every kind of refusal,
// for expressions whose shape lets it skip the compile and for the others.
TEST(CheckExpression, AnswersAsACompileDoes) {
  const std::string cases[] = {
      "a(", "[b", "*", "a**", "(?P<", "(a)\\1", "a(?=a)", "[z-a]", "\\pX", "a\\", "x{1001}",
      "\\C", "[\\C]", "(?i)a\\C+", "\\Q\\C\\E", "\xFF(", "\xC3\xA9(",
      // Too large for the engine: each shape the parse alone cannot vouch for.
      "zzz\\pL{1000}", "((a{100}){100}){100}", "zzz(?:\\p{Greek}{100}){10}",
      // Accepted, with or without a compile to show it.
      "", "ok\\s+(x)|y", "\\Q(\\E", "(?i)(?P<n>x)", "[^)]*\\)", "\\x{41}{3}", "\\pL", "\xC3\xA9",
      std::string(1024, 'a'), std::string(1025, 'a'), "(" + std::string(1000, 'a') + "(",
  };
  for (const std::string& expression : cases) {
    Result<Done> checked = CheckExpression(expression);
    auto compiled = CompileExpression(expression);
    ASSERT_EQ(checked.ok(), compiled.ok()) << expression;
    if (!compiled.ok()) {
      EXPECT_EQ(checked.error().text, compiled.error().text);
    }
  }
}

// The shapes that cost the engine the most instructions for each byte of
// their text, at the longest text whose compile CheckExpression skips:
// each compiles to well within the engine's budget (about 87,000
// instructions).
TEST(CheckExpression, DearestShapesFitFarBelowTheBudget) {
  for (std::string unit : {".", "\\W", "\\S", "[^a]", "[^a-b]", "(?i:[^k])", "[^\\377]", "(?i)k"}) {
    std::string expression;
    while (expression.size() + unit.size() <= 1024) expression += unit;
    ASSERT_TRUE(CheckExpression(expression).ok()) << unit;
    re2::RE2 compiled(expression, re2::RE2::Quiet);
    ASSERT_TRUE(compiled.ok()) << unit;
    EXPECT_LT(compiled.ProgramSize(), 87000 / 5) << unit;
  }
}

}  // namespace
}  // namespace regprune
