/*
 * Tests how regprune's cuts are recorded and reported as positions in the original text.
 * HandleExpconf runs the rules with a CutRecorder attached; Finish is called before the recorder's
 * cuts and tallies are read. The tests then check that removing those cuts from the original gives
 * exactly the rewritten text. Cuts are stored in a CutList and read back in order through
 * CutList::Reader. CheckText and ReportCuts turn the cuts into reported line and column positions.
 */
#include "cut_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "check_report.h"
#include "cut_list.h"
#include "read_rule_file.h"
#include "real_file_system.h"
#include "rewriting.h"
#include "testing/run_program.h"
#include "testing/scratch_directory.h"
#include "text_check.h"
#include "text_position.h"

namespace regprune::check {
namespace {

namespace fs = std::filesystem;

// Reads every cut back in stored order, so a test can compare the whole list with one vector.
std::vector<OriginalCut> Cuts(const CutList& list) {
  std::vector<OriginalCut> cuts;
  for (CutList::Reader r(list); r.has_cut(); r.Next()) cuts.push_back(r.cut());
  return cuts;
}

// `original` without the recorded cuts, which must be in order and apart.
std::string WithoutCuts(std::string_view original, const CutList& list) {
  // The checks below catch recorded cuts that overlap, come out of order, are empty or run past
  // the text. A broken list returns "" so the caller's comparison fails instead of reading out of
  // range.
  std::string kept;
  std::uint64_t copied = 0;
  for (const OriginalCut& cut : Cuts(list)) {
    EXPECT_GE(cut.offset, copied) << "cuts overlap or are out of order";
    EXPECT_GT(cut.length, 0u);
    EXPECT_LE(cut.offset + cut.length, original.size());
    if (cut.offset < copied || cut.offset + cut.length > original.size()) return "";
    kept.append(original.substr(copied, cut.offset - copied));
    copied = cut.offset + cut.length;
  }
  kept.append(original.substr(copied));
  return kept;
}

// Runs the rules with a recorder; the rewritten text, or the error's text.
std::string Rewrite(const std::string& text, const std::vector<Match>& rules,
                    CutRecorder& recorder) {
  // Finish runs before the caller reads cuts or tallies, which is the order every test here
  // follows.
  auto out = HandleExpconf(text, rules, &recorder);
  recorder.Finish();
  return out.ok() ? out.value() : "error: " + out.error().text;
}

// Besides each limit, this covers a zero-length cut, a 70000-byte length, a pass past 127, and
// offsets and lengths beyond 32 bits.
TEST(CutList, KeepsLargeAndSmallNumbersInOrder) {
  // Around each limit of the one-byte form: gap 7, length 16, same pass.
  const std::vector<OriginalCut> cuts = {
      {0, 1, 0},       {1, 1, 7},
      {9, 16, 7},      {25, 17, 7},
      {50, 1, 7},      {58, 2, 7},
      {60, 3, 0},      {300, 70000, 128},
      {70300, 0, 128}, {uint64_t{5} << 33, uint64_t{1} << 32, 1u << 31}};
  CutList list;
  for (const OriginalCut& cut : cuts) list.Append(cut);
  EXPECT_EQ(list.size(), cuts.size());
  EXPECT_EQ(Cuts(list), cuts);
  list.Clear();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(Cuts(list).empty());
  // A cut appended after Clear reads back as itself, so no state carried from an earlier cut
  // survives Clear.
  list.Append({3, 2, 0});
  EXPECT_EQ(Cuts(list), (std::vector<OriginalCut>{{3, 2, 0}})) << "Clear forgets the last pass";
}

TEST(CutList, ADenseCutTakesOneByteAndBlocksJoinSeamlessly) {
  CutList list;
  constexpr std::uint64_t kCuts = 3'000'000;  // several blocks
  // Cut i starts at 3i+2 and is 1 or 2 bytes long, so each cut ends 1 or 2 bytes before the next
  // starts. For example, {2,1} is followed by {5,2} and then {8,1}, all in pass 5.
  for (std::uint64_t i = 0; i < kCuts; ++i) list.Append({3 * i + 2, 1 + i % 2, 5});
  list.Append({9 * kCuts, 1, 6});
  // The first cut and the last, which start a pass and jump far, take the
  // long form: 4 and 7 bytes.
  EXPECT_EQ(list.encoded_bytes(), (kCuts - 1) + 4 + 7);
  // The loop stops at the first mismatch to avoid millions of failures. Counting reads to kCuts +
  // 1 proves no cut is lost or added across block boundaries.
  std::uint64_t i = 0;
  for (CutList::Reader r(list); r.has_cut(); r.Next(), ++i) {
    const OriginalCut expected =
        i < kCuts ? OriginalCut{3 * i + 2, 1 + i % 2, 5} : OriginalCut{9 * kCuts, 1, 6};
    if (r.cut() != expected) {
      ADD_FAILURE() << "cut " << i << " reads back as " << r.cut().offset;
      break;
    }
  }
  EXPECT_EQ(i, kCuts + 1);
}

// Rule 1 leaves "xacx ac", and rule 2 removes the "ac" at offset 1, giving "xx ac". In the
// original that "ac" is the bytes at 1 and 3, so the recorder stores two pieces in pass 1.
TEST(CutRecorder, SplitsACutAcrossAnEarlierOneIntoItsPiecesInTheOriginal) {
  // Rule 1 cuts "b" out of "abc"; rule 2 then cuts "ac", which in the
  // original stands around the "b" already gone.
  const std::string text = "xabcx abc";
  const std::vector<Match> rules = {{"abc", {"a(b)c"}}, {"xac", {"x(ac)"}}};
  CutRecorder recorder(rules.size());
  EXPECT_EQ(Rewrite(text, rules, recorder), "xx ac");
  const std::vector<OriginalCut> expected = {{1, 1, 1}, {2, 1, 0}, {3, 1, 1}, {7, 1, 0}};
  EXPECT_EQ(Cuts(recorder.cuts()), expected);
  EXPECT_EQ(recorder.PassOf(0), std::make_pair(std::size_t{0}, std::size_t{0}));
  EXPECT_EQ(recorder.PassOf(1), std::make_pair(std::size_t{1}, std::size_t{0}));
  // For rule 1: two spans, two cuts and two bytes. For rule 2: one span, but its single removal
  // counts as two cuts in the original, totalling two bytes.
  EXPECT_EQ(recorder.tallies()[0], (RuleTally{2, 2, 2}));
  EXPECT_EQ(recorder.tallies()[1], (RuleTally{1, 2, 2}));
}

TEST(CutRecorder, CountsEachSpanOnceHoweverManyRemovalExpressionsWorkOnIt) {
  // Each of the three removal expressions selects both spans again.
  const std::vector<Match> rules = {{"f\\([^)]*\\)", {"(,\\s*1)", "(,\\s*2)", "(q)"}}};
  CutRecorder recorder(rules.size());
  // The bytes counted are ", 1" and ", 2", three bytes each, which makes 6. The span f(b) is still
  // counted as selected even though nothing is cut from it.
  EXPECT_EQ(Rewrite("f(a, 1, 2) f(b)", rules, recorder), "f(a) f(b)");
  EXPECT_EQ(recorder.tallies()[0], (RuleTally{2, 2, 6}));
}

// Texts and rules built from pieces that make rules meet: several passes cut
// next to, around and across what earlier passes cut, over valid and invalid
// UTF-8.
TEST(CutRecorder, CutsRemovedFromTheOriginalGiveTheRewrittenText) {
  const char* const kPieces[] = {"a",  "b",        "c",    "f(",   ")",  ", ", "1",
                                 "\n", "\xc3\xa9", "\xff", "\xc3", "ab", "  "};
  const std::vector<std::vector<Match>> rule_sets = {
      {{"f\\([^)]*\\)", {"(,\\s*\\d)", "(a)|(b)"}}, {"\\w+", {"^(.)", "(.)$"}}},
      {{"(?s).+", {"(b)", "(a)(c)", "(ac)"}}, {"a*", {"(a)"}}},
      {{"[^\\n]*", {"(\\s+)", "(.)(.)"}}, {"(?m)^.", {"(.)"}}},
      {{"(?s)a.*?c", {"((a)(.))", "(.+)"}}, {"\\b", {"()"}}, {".", {"(\\pL)"}}},
      {{"\xc3\xa9|.", {"(.)"}}, {"(?s).", {"(\xef\xbf\xbd)"}}},
  };
  // A fixed seed makes the 400 rounds repeat exactly. The round number cycles through the five
  // rule sets.
  std::mt19937 random(20261216);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int pieces = random() % 40;
    for (int i = 0; i < pieces; ++i) text += kPieces[random() % std::size(kPieces)];
    const std::vector<Match>& rules = rule_sets[round % rule_sets.size()];
    CutRecorder recorder(rules.size());
    auto out = HandleExpconf(text, rules, &recorder);
    recorder.Finish();
    ASSERT_TRUE(out.ok()) << out.error().text;
    ASSERT_EQ(WithoutCuts(text, recorder.cuts()), out.value()) << "text: " << text;
    std::uint64_t bytes = 0;
    // The byte totals across all rules must add up to exactly what the rewrite removed.
    for (const RuleTally& tally : recorder.tallies()) bytes += tally.bytes;
    EXPECT_EQ(bytes, text.size() - out.value().size());
  }
}

// Columns are 1-based. A stray byte, an incomplete sequence such as "\xc3" at offset 9 and a tab
// each count as one column. Offsets inside a multibyte character map to that character's column.
TEST(TextPositionWalker, CountsCharactersWithABadByteAsOne) {
  const std::string text = "\xff\xc3\xa9x\n\t\xe2\x82\xac\xc3y\r\nz";
  TextPositionWalker walker(text);
  EXPECT_EQ(walker.At(0), (TextPosition{1, 1}));
  EXPECT_EQ(walker.At(1), (TextPosition{1, 2}));  // é after one bad byte
  EXPECT_EQ(walker.At(2), (TextPosition{1, 2}));  // inside é
  EXPECT_EQ(walker.At(3), (TextPosition{1, 3}));
  EXPECT_EQ(walker.At(5), (TextPosition{2, 1}));
  EXPECT_EQ(walker.At(9), (TextPosition{2, 3}));  // the cut-off sequence "\xc3"
  EXPECT_EQ(walker.At(10), (TextPosition{2, 4}));
  EXPECT_EQ(walker.At(13), (TextPosition{3, 1}));
}

// Collects what a check reports.
class CollectedReport : public CheckReport {
 public:
  void RuleFile(std::string_view, const std::vector<Diagnostic>&) override {}
  void FileStarted(std::string_view) override {}
  // texts keeps its own std::string copy of each cut's bytes next to the reported cut.
  void Cut(const ReportedCut& cut) override {
    cuts.push_back(cut);
    texts.emplace_back(cut.bytes);
  }
  void FileEnded(const std::optional<std::string>&) override {}
  void AppendFile(std::string_view) override {}
  void Summary(const std::vector<RuleSummary>&, const std::optional<RunTotals>&) override {}
  std::vector<ReportedCut> cuts;
  std::vector<std::string> texts;
};

TEST(CheckText, PlacesCutsInAnInvalidText) {
  const std::string text = "\xff\xfe f(a, 1)\n\xc3 f(\xff, 2)";
  CollectedReport report;
  const CompiledRules rules(std::vector<Match>{{"f\\([^)]*\\)", {"(,\\s*\\d)"}}});
  TextCheck checked = CheckText(text, rules);
  ASSERT_FALSE(checked.error);
  ReportCuts(text, checked, rules, report, [] {});
  ASSERT_EQ(report.cuts.size(), 2u);
  EXPECT_EQ(report.texts[0], ", 1");
  EXPECT_EQ(report.cuts[0].cut.offset, 6u);
  EXPECT_EQ(report.cuts[0].at, (TextPosition{1, 7}));
  EXPECT_EQ(report.texts[1], ", 2");
  EXPECT_EQ(report.cuts[1].at, (TextPosition{2, 6}));
  // Rule and removal numbers in a report start at 1.
  EXPECT_EQ(report.cuts[1].rule, 1u);
  EXPECT_EQ(report.cuts[1].removal, 1u);
}

TEST(CheckText, ReportsTheCompileErrorRegpruneWouldAndNoCut) {
  // The first rule compiles and could cut "a", yet no cut is reported because a later expression
  // fails to compile.
  TextCheck checked = CheckText("f(a, 1)", CompiledRules({{"f", {"(a)"}}, {"a", {"(b"}}}));
  ASSERT_TRUE(checked.error);
  EXPECT_EQ(*checked.error, "regexp: Compile(`(b`): missing ): (b");
  EXPECT_TRUE(checked.cuts.empty());
}

constexpr auto& ReadFile = common::testing::ReadFileBytes;

TEST(CheckText, TheShippedExampleCutsGiveWhatRegpruneWrites) {
  const fs::path examples = REGPRUNE_EXAMPLES;
  const std::string text = ReadFile(examples / "saxpy.cu");
  files::RealFileSystem files;
  auto rules = ReadFromYamlFile(examples / "toolkit/bin/conf_regex.yaml", files);
  ASSERT_TRUE(rules.ok()) << rules.error().text;

  common::testing::ScratchDirectory scratch("regprune-check");
  // Runs the real regprune binary on the shipped example, so its output is the reference that the
  // recorded cuts must reproduce.
  ASSERT_EQ(common::testing::RunProgram(
                {REGPRUNE_BINARY, (examples / "saxpy.cu").string(), scratch.Path("out.cu"),
                 (examples / "toolkit/bin/conf_regex.yaml").string()})
                .status,
            0);
  const std::string written = scratch.Read("out.cu");

  CutRecorder recorder(rules.value().size());
  ASSERT_TRUE(HandleExpconf(text, rules.value(), &recorder).ok());
  recorder.Finish();
  EXPECT_NE(written, text);
  EXPECT_EQ(WithoutCuts(text, recorder.cuts()), written);
  // The shipped example and rule file give three cuts.
  EXPECT_EQ(recorder.cuts().size(), 3u);
}

}  // namespace
}  // namespace regprune::check
