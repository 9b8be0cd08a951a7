/*
 * Checks AppendUnifiedDiff against git. For each table case, the hunks must equal git's own diff
 * of the text before and after the cuts. For random texts, git apply of the written diff must give
 * the text without its cuts. A text holding a NUL must give a binary patch that git applies both
 * forward and in reverse. Path quoting, dot components and colours are checked against fixed
 * output, and GitBase85Line against fixed lines; a test needing git is skipped when `git
 * --version` fails.
 */
#include "unified_diff.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "git_binary_patch.h"
#include "testing/run_program.h"
#include "testing/scratch_directory.h"

namespace regprune::check {
namespace {

namespace fs = std::filesystem;

// One table row: the name of the test, the text, and its cuts in ascending offset, each given as
// offset, then length, then a third field that is 0 in every row.
struct DiffCase {
  const char* name;
  std::string original;
  std::vector<OriginalCut> cuts;
};

std::string Numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Offset of `needle` in `text`, for cuts written by what they cut.
std::uint64_t At(const std::string& text, const std::string& needle) { return text.find(needle); }

// Twenty lines leave room for two changes with three lines of context on each side and unchanged
// lines beyond them.
const std::string kTwenty = Numbered(1, 20);

const DiffCase kCases[] = {
    {"one_line", "a(1, 2);\nb;\n", {{3, 3, 0}}},
    {"first_and_last_line", Numbered(1, 3), {{0, 1, 0}, {At(Numbered(1, 3), "3"), 1, 0}}},
    {"last_line_without_line_feed", "x\ny\nf(a, b)", {{5, 3, 0}}},
    {"the_last_line_feed_cut", "x\ny;\n", {{4, 1, 0}}},
    {"a_whole_line_cut", Numbered(1, 8), {{At(Numbered(1, 8), "line 4"), 7, 0}}},
    {"lines_joined", Numbered(1, 8), {{At(Numbered(1, 8), "\nline 5"), 1, 0}}},
    {"a_line_joined_to_its_unchanged_neighbour",
     Numbered(1, 8),
     {{At(Numbered(1, 8), "\nline 5"), 7, 0}}},
    {"changes_6_lines_apart_share_a_hunk",
     kTwenty,
     {{At(kTwenty, "line 3\n"), 1, 0}, {At(kTwenty, "line 10\n"), 1, 0}}},
    {"changes_7_lines_apart_do_not",
     kTwenty,
     {{At(kTwenty, "line 3\n"), 1, 0}, {At(kTwenty, "line 11\n"), 1, 0}}},
    {"adjacent_changed_lines",
     kTwenty,
     {{At(kTwenty, "line 6\n") + 4, 1, 0}, {At(kTwenty, "line 7\n") + 4, 1, 0}}},
    {"everything_cut", "only\n", {{0, 5, 0}}},
    {"crlf", "a,b\r\nc\r\n", {{1, 2, 0}}},
    {"a_cut_across_three_lines", Numbered(1, 8), {{At(Numbered(1, 8), "3\nline 4\nl"), 10, 0}}},
};

class UnifiedDiffTest : public testing::TestWithParam<DiffCase> {};

// Cuts must be ascending and must not overlap, as `copied` only moves forward. "a(1, 2);\nb;\n"
// with {3, 3} gives "a(1);\nb;\n".
std::string WithoutCuts(const std::string& original, const std::vector<OriginalCut>& cuts) {
  std::string kept;
  std::uint64_t copied = 0;
  for (const OriginalCut& cut : cuts) {
    kept += original.substr(copied, cut.offset - copied);
    copied = cut.offset + cut.length;
  }
  return kept + original.substr(copied);
}

// git's own diff of the two texts, from the index line on, without the file
// mode it names there and the function names it adds to hunk headers.
std::string GitHunks(const std::string& before, const std::string& after) {
  // Both texts go into a scratch directory as a/f.cu and b/f.cu, and git runs there, so the names
  // it prints are these two relative paths.
  common::testing::ScratchDirectory scratch("unified-diff");
  scratch.Write("a/f.cu", before);
  scratch.Write("b/f.cu", after);
  common::testing::ProgramOptions in_scratch;
  in_scratch.directory = scratch.path();
  // core.quotepath=true has git quote bytes above 0x7F in names, and --no-color keeps escape
  // sequences out of the text compared.
  const std::string out =
      common::testing::RunProgram({"git", "-c", "core.quotepath=true", "diff", "--no-index",
                                             "--no-color", "--no-prefix", "a/f.cu", "b/f.cu"},
                                            in_scratch)
          .out;
  std::string hunks;
  std::size_t at = out.find("\nindex ");
  // No index line means git saw no difference and printed nothing, so there are no hunks.
  if (at == std::string::npos) return "";
  for (std::size_t line = at + 1; line < out.size();) {
    std::size_t end = out.find('\n', line);
    end = end == std::string::npos ? out.size() : end + 1;
    std::string text = out.substr(line, end - line);
    // Searching from 2 skips the opening "@@". The header is kept up to its closing " @@", so the
    // function name git may add after it is dropped.
    if (text.starts_with("@@")) text = text.substr(0, text.find(" @@", 2) + 3) + "\n";
    // The last space-separated field of the index line is the file mode, and it is dropped.
    if (text.starts_with("index ")) text = text.substr(0, text.rfind(' ')) + "\n";
    hunks += text;
    line = end;
  }
  return hunks;
}

TEST_P(UnifiedDiffTest, HunksAreGitsOwn) {
  // Without git there is nothing to compare with, so the case is skipped rather than failed.
  if (common::testing::RunProgram({"git", "--version"}).status != 0) GTEST_SKIP() << "no git";
  const DiffCase& c = GetParam();
  CutList cuts;
  for (const OriginalCut& cut : c.cuts) cuts.Append(cut);
  std::string out;
  // Colour is off to match git's --no-color output.
  AppendUnifiedDiff(out, "f.cu", c.original, cuts, false);
  const std::string header = "diff --git a/f.cu b/f.cu\n";
  // The "diff --git" line is checked on its own because GitHunks starts at the index line.
  ASSERT_EQ(out.substr(0, header.size()), header);
  std::string git = GitHunks(c.original, WithoutCuts(c.original, c.cuts));
  // --no-prefix names the files as they were given.
  std::size_t names = git.find("--- a/f.cu\n+++ b/f.cu\n");
  EXPECT_NE(names, std::string::npos) << git;
  EXPECT_EQ(out.substr(header.size()), git);
}

// Each instance is named by its row's `name`.
INSTANTIATE_TEST_SUITE_P(Table, UnifiedDiffTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Random texts of short lines with random cuts: git apply of the diff makes
// the text without the cuts.
TEST(UnifiedDiff, GitApplyMakesTheTextWithoutTheCuts) {
  if (common::testing::RunProgram({"git", "--version"}).status != 0) GTEST_SKIP() << "no git";
  common::testing::ScratchDirectory scratch("unified-diff");
  const fs::path dir = scratch.path();
  common::testing::ProgramOptions in_scratch;
  in_scratch.directory = dir;
  // The fixed seed makes every round the same from run to run, so a failing round number can be
  // reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::string text;
    // 1 to 30 lines, each of 0 to 3 copies of one letter. The last line keeps its line feed only
    // about half the time, which exercises the last line without one.
    const int lines = 1 + static_cast<int>(random() % 30);
    for (int i = 0; i < lines; ++i) {
      text += std::string(random() % 4, static_cast<char>('a' + i % 26));
      if (i + 1 < lines || random() % 2) text += '\n';
    }
    // A single empty line with no line feed would leave an empty text.
    if (text.empty()) text = "x";
    std::vector<OriginalCut> cuts;
    // A cut starts within the first 8 bytes, is 1 to 4 bytes long and is clipped at the text's
    // end. The next starts at least one byte after it ends, so the cuts ascend and never touch.
    for (std::uint64_t at = random() % 8; at < text.size(); at += 1 + random() % 20) {
      const std::uint64_t length = std::min<std::uint64_t>(1 + random() % 4, text.size() - at);
      cuts.push_back({at, length, 0});
      at += length;
    }
    // A text no longer than the first start gets no cut, and that round is skipped.
    if (cuts.empty()) continue;
    CutList list;
    for (const OriginalCut& cut : cuts) list.Append(cut);
    std::string patch;
    AppendUnifiedDiff(patch, "f.cu", text, list, false);
    std::ofstream(dir / "f.cu", std::ios::binary) << text;
    std::ofstream(dir / "p.diff", std::ios::binary) << patch;
    // git apply rewrites f.cu in place. A failure shows the round and the patch.
    ASSERT_EQ(common::testing::RunProgram({"git", "apply", "p.diff"}, in_scratch).status, 0)
        << "round " << round << ":\n" << patch;
    std::ifstream in(dir / "f.cu", std::ios::binary);
    const std::string applied((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(applied, WithoutCuts(text, cuts)) << "round " << round << ":\n" << patch;
  }
}

TEST(UnifiedDiff, QuotesPathsAsGitDoesAndColours) {
  CutList cuts;
  // {1, 1} removes the "b" of "ab\n", giving the one-line hunk seen in the coloured output.
  cuts.Append({1, 1, 0});
  std::string out;
  AppendUnifiedDiff(out, "d\"ir/\xc3\xa9\xff\t.cu", "ab\n", cuts, false);
  EXPECT_EQ(out.substr(0, out.find('\n')),
            "diff --git \"a/d\\\"ir/\xc3\xa9\\377\\t.cu\" \"b/d\\\"ir/\xc3\xa9\\377\\t.cu\"")
      << "valid UTF-8 as it is, an invalid byte in octal";

  out.clear();
  // The "." components and the doubled slash are dropped before the prefixes are added.
  AppendUnifiedDiff(out, "./src//./x.cu", "ab\n", cuts, false);
  EXPECT_EQ(out.substr(0, out.find('\n')), "diff --git a/src/x.cu b/src/x.cu")
      << "git apply's form";

  out.clear();
  // With colour on, each header line is bold, the hunk header cyan, the old line red and the new
  // green, each followed by a reset.
  AppendUnifiedDiff(out, "x.cu", "ab\n", cuts, true);
  EXPECT_EQ(out,
            "\033[1mdiff --git a/x.cu b/x.cu\033[m\n\033[1mindex 81bf396..7898192\033[m\n"
            "\033[1m--- a/x.cu\033[m\n"
            "\033[1m+++ b/x.cu\033[m\n\033[36m@@ -1 +1 @@\033[m\n\033[31m-ab\033[m\n"
            "\033[32m+a\033[m\n");
}

// A file holding a NUL byte: git apply reads its binary patch, forward and
// back, and checks both blob ids.
TEST(UnifiedDiff, GitApplyReadsTheBinaryPatchBothWays) {
  if (common::testing::RunProgram({"git", "--version"}).status != 0)
    GTEST_SKIP() << "no git";
  common::testing::ScratchDirectory scratch("unified-diff");
  common::testing::ProgramOptions in_scratch;
  in_scratch.directory = scratch.path();
  // A lone NUL (which leaves an empty file), a short line, and a file whose
  // patch takes several lines of base85, the last one short.
  std::string long_text;
  // 300 numbers, where four in five are followed by a NUL and every fifth by ",\n", give a text
  // whose patch needs several base85 lines.
  for (int i = 0; i < 300; ++i)
    long_text += std::to_string(i * 7919) + (i % 5 ? std::string(1, '\0') : ",\n");
  // The explicit lengths keep the NULs, where a plain literal's string would end at the first one.
  for (const std::string& text : {std::string("\0", 1), std::string("ab\0c\n", 5), long_text}) {
    CutList cuts;
    // Every text loses its first byte, and a text longer than 9 bytes also loses bytes 5 to 8.
    cuts.Append({0, 1, 0});
    if (text.size() > 9) cuts.Append({5, 4, 0});
    std::string patch;
    // With `executable` true, the index line must carry mode 100755.
    AppendUnifiedDiff(patch, "bin.cu", text, cuts, false, /*executable=*/true);
    EXPECT_TRUE(patch.starts_with("diff --git a/bin.cu b/bin.cu\nindex ")) << patch;
    EXPECT_NE(patch.find(" 100755\nGIT binary patch\nliteral "), std::string::npos) << patch;
    scratch.Write("bin.cu", text);
    scratch.Write("p.diff", patch);
    ASSERT_EQ(common::testing::RunProgram({"git", "apply", "p.diff"}, in_scratch).status,
              0)
        << patch;
    // "ab\0c\n" becomes "b\0c\n". The long text keeps bytes 1 to 4 and everything from byte 9 on.
    std::string changed = text.substr(1);
    if (text.size() > 9) changed = text.substr(1, 4) + text.substr(9);
    EXPECT_EQ(scratch.Read("bin.cu"), changed);
    // -R applies the same patch backwards, which must give back the original bytes.
    ASSERT_EQ(
        common::testing::RunProgram({"git", "apply", "-R", "p.diff"}, in_scratch).status,
        0);
    EXPECT_EQ(scratch.Read("bin.cu"), text);
  }
}

TEST(GitBase85Line, EncodesAsGitDoes) {
  // Lengths 1, 26, 27 and 52 name their line; a short group is padded.
  EXPECT_EQ(GitBase85Line(std::string("\0", 1)), "A00000");
  EXPECT_EQ(GitBase85Line("\xff\xff\xff\xff"), "D|NsC0");
  EXPECT_EQ(GitBase85Line(std::string(26, 'a')).substr(0, 1), "Z");
  EXPECT_EQ(GitBase85Line(std::string(27, 'a')).substr(0, 1), "a");
  // 52 bytes make one length character, then 13 groups of 5 characters, one group for each 4
  // bytes.
  EXPECT_EQ(GitBase85Line(std::string(52, 'a')).size(), 1u + 13 * 5);
}

}  // namespace
}  // namespace regprune::check
