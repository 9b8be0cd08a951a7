#include "selecting_expression.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <vector>

namespace regprune {
namespace {

// What a bounded head must match at the start of a text, and must not; no
// strings where the plan has no head.
struct HeadCase {
  std::vector<std::string> matches;
  std::vector<std::string> misses;
};

struct PlanCase {
  std::string source;
  SearchPlan::Start start;
  std::vector<std::string> literals;
  bool one_line;
  bool anchored;
  bool budgeted = false;
  HeadCase head = {};
  TextFacts facts = {};
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.source; }

class Plans : public ::testing::TestWithParam<PlanCase> {};

// Each way of narrowing a search engages where its premises hold, and stays
// off where they do not.
TEST_P(Plans, EachWayEngagesWhereItShould) {
  const PlanCase& c = GetParam();
  auto selecting = SelectingExpression::Compile(c.source);
  ASSERT_TRUE(selecting.ok()) << selecting.error().text;
  const SearchPlan plan = selecting.value().Plan(c.facts);
  EXPECT_EQ(plan.start, c.start);
  EXPECT_EQ(plan.literals, c.literals);
  EXPECT_EQ(plan.one_line, c.one_line);
  EXPECT_EQ(plan.anchored, c.anchored);
  EXPECT_EQ(plan.budgeted, c.budgeted);
  if (c.head.matches.empty()) {
    EXPECT_EQ(plan.head, "");
    return;
  }
  const re2::RE2 head(plan.head, re2::RE2::Quiet);
  ASSERT_TRUE(head.ok()) << plan.head;
  auto begins = [&head](const std::string& text) {
    return head.Match(text, 0, text.size(), re2::RE2::ANCHOR_START, nullptr, 0);
  };
  for (const std::string& text : c.head.matches) EXPECT_TRUE(begins(text)) << text;
  for (const std::string& text : c.head.misses) EXPECT_FALSE(begins(text)) << text;
}

constexpr auto kAnywhere = SearchPlan::kAnywhere;
constexpr auto kFirst = SearchPlan::kFirstLiterals;
constexpr auto kInner = SearchPlan::kInnerLiteral;

INSTANTIATE_TEST_SUITE_P(
    SelectingExpression, Plans,
    ::testing::Values(
        // A failed anchored try may read far where a repetition without a
        // bound can take a first literal's first byte: those are budgeted,
        // with a head where one tells more than the literal.
        PlanCase{R"(cudaMemcpy\([^)]*\))", kFirst, {"cudaMemcpy("}, false, true, true},
        // The head reaches past the literal, to the '<' or '(' after the
        // spaces; it needs nothing of what comes after those.
        PlanCase{R"(\btexture\s*<[^>]*>)", kFirst, {"texture"}, false, true, true,
                 {{"texture<", "texture \t\n<float>", "texture<<"},
                  {"texture", "texture (", "texturex<", "Texture<"}}},
        PlanCase{R"(\bcudaEventRecord\s*\(\s*\w+\))", kFirst, {"cudaEventRecord"}, false, true,
                 true,
                 {{"cudaEventRecord(", "cudaEventRecord (\n  ev)", "cudaEventRecord(;"},
                  {"cudaEventRecord", "cudaEventRecord x(", "cudaEventRecordA("}}},
        PlanCase{R"(ab(?:\s|cd)*x)", kFirst, {"ab"}, false, true, true, {}},
        // Bounded: the repeated classes take no first byte, or the
        // repetitions have bounds.
        PlanCase{R"(ab[^x]{0,3}c)", kFirst, {"ab"}, false, true},
        PlanCase{R"(cudaMemcpy\([^)\n]*\))", kFirst, {"cudaMemcpy("}, true, false},
        PlanCase{R"(\bconst\s+__restrict__\b|\b__restrict__\s+const\b)", kFirst,
                 {"__restrict__", "const"}, false, true},
        PlanCase{R"(\b(?:cudaFuncGetAttributes|cudaPointerGetAttributes)\s*\()", kFirst,
                 {"cudaFuncGetAttributes", "cudaPointerGetAttributes"}, false, true},
        PlanCase{"abc[[:alpha:](]|xyz", kFirst, {"abc", "xyz"}, true, false},
        PlanCase{"f\\(", kFirst, {"f("}, true, false},
        // A longer literal inside every match tells more than a short start.
        PlanCase{R"(\bcu[A-Z]\w*_v2\b)", kInner, {"_v2"}, true, false},
        PlanCase{R"(\pLabc)", kInner, {"abc"}, true, false},
        PlanCase{"(?i)abc", kInner, {"abc"}, true, false},
        // Off: no literal, a literal only some matches hold, matches across
        // lines without a first literal, a literal the byte search would miss.
        PlanCase{"[^;]*;", kAnywhere, {}, false, false},
        PlanCase{R"(abc|\w+)", kAnywhere, {}, true, false},
        PlanCase{R"(\pLabc\s)", kAnywhere, {}, false, false},
        PlanCase{"(?i)kernel", kAnywhere, {}, true, false, false, {}, TextFacts{true, true}},
        PlanCase{"(?s)\\pLabc.", kAnywhere, {}, false, false}));

// The first premise of the narrowed searches: searching [begin, end) of a
// subject, the engine still sees the bytes around it.
TEST(SelectingExpression, EngineJudgesAssertionsAgainstTheWholeSubject) {
  const re2::StringPiece subject("xab cd\nef");
  re2::StringPiece found;
  auto matches = [&](const char* expression, size_t begin, size_t end, re2::RE2::Anchor anchor) {
    return re2::RE2(expression).Match(subject, begin, end, anchor, &found, 1);
  };
  EXPECT_FALSE(matches(R"(\bab)", 1, 9, re2::RE2::UNANCHORED));  // 'x' before
  EXPECT_FALSE(matches(R"(\bab)", 1, 9, re2::RE2::ANCHOR_START));
  EXPECT_FALSE(matches(R"(c\b)", 4, 5, re2::RE2::UNANCHORED));   // 'd' after
  EXPECT_FALSE(matches("^ab", 1, 9, re2::RE2::UNANCHORED));
  EXPECT_FALSE(matches("cd$", 4, 6, re2::RE2::UNANCHORED));      // a line end, not the end
  EXPECT_TRUE(matches("(?m)cd$", 4, 6, re2::RE2::UNANCHORED));
  EXPECT_TRUE(matches(R"((?m)^ef\z)", 7, 9, re2::RE2::ANCHOR_START));
  EXPECT_TRUE(matches(R"(\bcd\b)", 4, 6, re2::RE2::ANCHOR_START));
}

}  // namespace
}  // namespace regprune
