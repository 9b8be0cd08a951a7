// regprune-check on an input far larger than source files ever are. It
// takes minutes and gigabytes, so it runs only when REGPRUNE_LARGE_TESTS is
// set (the full test script sets it once).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/run_program.h"
#include "testing/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

TEST(LargeInput, CheckingManyCutsKeepsMemoryWithinAFewTimesTheInput) {
  if (std::getenv("REGPRUNE_LARGE_TESTS") == nullptr) {
    GTEST_SKIP() << "set REGPRUNE_LARGE_TESTS=1 to run the tests on very large inputs";
  }
  // 10 Mi lines of 25 bytes, two cuts on each: some 260 MB and 21 million cuts.
  const std::string line = "  x = f(1, 2) + f(3, 4);\n";
  const size_t lines = size_t{10} << 20;
  common::testing::ScratchDirectory scratch("regprune-check-large");
  const fs::path dir = scratch.path();
  std::ofstream(dir / "rules.yaml") << "match:\n  - expstr: '\\bf\\([^)]*\\)'\n"
                                       "    group_remove: ['(,\\s*\\d+)']\n";
  {
    std::string block;
    for (int i = 0; i < 4096; ++i) block += line;
    std::ofstream in(dir / "in.cu", std::ios::binary);
    for (size_t written = 0; written < lines; written += 4096) in << block;
  }
  const size_t input_size = lines * line.size();
  ASSERT_EQ(fs::file_size(dir / "in.cu"), input_size);

  // Count the lines it writes and keep the last one, the summary.
  size_t output_lines = 0;
  std::string last_line, current;
  common::testing::ProgramOptions counting;
  counting.on_output = [&](std::string_view piece) {
    for (char c : piece) {
      if (c == '\n') {
        ++output_lines;
        last_line.swap(current);
        current.clear();
      } else if (current.size() < 200) {
        current += c;
      }
    }
  };
  const auto run = common::testing::RunProgram(
      {REGPRUNE_CHECK_BINARY, scratch.Path("rules.yaml"), scratch.Path("in.cu")}, counting);
  ASSERT_TRUE(run.status == 0) << run.status;
  const size_t cuts = 2 * lines;
  EXPECT_EQ(output_lines, 1 + cuts + 2);  // the rule file, each cut, the rule, the run
  EXPECT_EQ(last_line, "1 of 1 files would change, " + std::to_string(cuts) + " cuts, " +
                           std::to_string(3 * cuts) + " bytes removed");
  const size_t peak = static_cast<size_t>(run.peak_memory);
  EXPECT_LT(peak, 4 * input_size) << "peak " << peak << " bytes for " << input_size;
  std::printf("regprune-check: peak %.2f times the input of %zu bytes\n",
              static_cast<double>(peak) / input_size, input_size);
}

}  // namespace
