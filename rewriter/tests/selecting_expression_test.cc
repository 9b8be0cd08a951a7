#include "selecting_expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace regprune {
namespace {

struct PlanCase {
  std::string source;
  SearchPlan::Start start;
  std::vector<std::string> literals;
  bool one_line;
  bool anchored;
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
}

constexpr auto kAnywhere = SearchPlan::kAnywhere;
constexpr auto kFirst = SearchPlan::kFirstLiterals;
constexpr auto kInner = SearchPlan::kInnerLiteral;

INSTANTIATE_TEST_SUITE_P(
    SelectingExpression, Plans,
    ::testing::Values(
        PlanCase{R"(cudaMemcpy\([^)]*\))", kFirst, {"cudaMemcpy("}, false, true},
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
        PlanCase{"(?i)kernel", kAnywhere, {}, true, false, TextFacts{true, true}},
        PlanCase{"(?s)\\pLabc.", kAnywhere, {}, false, false}));

}  // namespace
}  // namespace regprune
