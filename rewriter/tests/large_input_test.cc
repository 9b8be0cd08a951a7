// Inputs far larger than source files ever are. They take minutes and
// gigabytes, so they run only when REGPRUNE_LARGE_TESTS is set (the full test
// script sets it once).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "rewriting.h"
#include "rule_file.h"
#include "testing/run_program.h"
#include "testing/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// GTEST_SKIP only returns from the function it stands in, hence a macro.
#define SKIP_UNLESS_ENABLED()                         \
  if (std::getenv("REGPRUNE_LARGE_TESTS") == nullptr) \
  GTEST_SKIP() << "set REGPRUNE_LARGE_TESTS=1 to run the tests on very large inputs"

// Emits `total` bytes of filler lines with `marker` at each offset of
// `marker_offsets` (ascending), in pieces.
void Generate(size_t total, const std::vector<size_t>& marker_offsets, std::string_view marker,
              const std::function<void(std::string_view)>& sink) {
  std::string filler;
  while (filler.size() < (1 << 20)) filler += "  int value = compute(a, b);\n";
  size_t pos = 0;
  for (size_t offset : marker_offsets) {
    while (pos < offset) {
      size_t n = std::min(offset - pos, filler.size());
      sink(std::string_view(filler).substr(0, n));
      pos += n;
    }
    sink(marker);
    pos += 7;  // the input's marker, "f(1, 2)", is 7 bytes
  }
  while (pos < total) {
    size_t n = std::min(total - pos, filler.size());
    sink(std::string_view(filler).substr(0, n));
    pos += n;
  }
}

TEST(LargeInput, TextBeyondTwoGibibytesKeepsEveryOffset) {
  SKIP_UNLESS_ENABLED();
  const size_t total = (size_t{1} << 31) + (size_t{32} << 20);
  const std::vector<size_t> markers = {0, (size_t{1} << 31) - 3, total - 7};
  common::testing::ScratchDirectory scratch("regprune-large");
  const fs::path dir = scratch.path();
  {
    std::ofstream(dir / "rules.yaml") << "match:\n  - expstr: '\\bf\\([^)]*\\)'\n"
                                         "    group_remove: ['(,\\s*\\d+)']\n";
    std::FILE* in = std::fopen((dir / "in.cu").c_str(), "wb");
    Generate(total, markers, "f(1, 2)",
             [&](std::string_view s) { std::fwrite(s.data(), 1, s.size(), in); });
    std::fclose(in);
  }
  const auto run = common::testing::RunProgram(
      {REGPRUNE_BINARY, scratch.Path("in.cu"), scratch.Path("out.cu"), scratch.Path("rules.yaml")});
  fs::remove(dir / "in.cu");
  ASSERT_TRUE(run.status == 0) << run.err;
  EXPECT_EQ(fs::file_size(dir / "out.cu"), total - 3 * markers.size());

  std::FILE* out = std::fopen((dir / "out.cu").c_str(), "rb");
  std::string got;
  size_t compared = 0;
  bool same = true;
  Generate(total, markers, "f(1)", [&](std::string_view expected) {
    if (!same) return;
    got.resize(expected.size());
    same = std::fread(got.data(), 1, got.size(), out) == got.size() && got == expected;
    compared += expected.size();
  });
  std::fclose(out);
  EXPECT_TRUE(same) << "output differs near byte " << compared;
}

TEST(LargeInput, OneHundredMegabyteLine) {
  SKIP_UNLESS_ENABLED();
  std::string text(100 << 20, 'a');
  text.replace(text.size() / 2, 8, " f(1, 2)");
  auto out = regprune::HandleExpconf(
      text, {{R"(\bf\([^)]*\))", {R"((,\s*\d+))"}}, {"(?s)a.*", {"^(aaa)"}}});
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value().size(), text.size() - 6);
  EXPECT_EQ(out.value().substr(text.size() / 2 - 2, 4), "f(1)");
}

// Millions of matches on one line: each search reads its part of the line,
// not the line again.
TEST(LargeInput, ManyMatchesOnOneLongLine) {
  SKIP_UNLESS_ENABLED();
  std::string text;
  while (text.size() < (32 << 20)) text += "cuA_v2 cuBx ";
  auto out = regprune::HandleExpconf(
      text, {{R"(\bcu[A-Z]\w*_v2\b)", {"(_v2)$"}}, {R"(cuB\w+)", {"cuB(x)"}}});
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value().size(), text.size() / 12 * 8);
  EXPECT_EQ(out.value().substr(0, 18), "cuA cuB cuA cuB cu");
}

TEST(LargeInput, OneHundredMegabytesOfRuleFile) {
  SKIP_UNLESS_ENABLED();
  std::string yaml = "match:\n  - expstr: 'f\\(([^)]*)\\)'\n    group_remove: ['(,\\s*\\d+)']\n";
  yaml += "notes:\n";
  while (yaml.size() < (100 << 20))
    yaml += "  - {name: kernel, text: \"a note about a kernel launch\"}\n";
  auto decoded = regprune::DecodeExpconf(yaml);
  ASSERT_TRUE(decoded.ok()) << decoded.error().text;
  ASSERT_EQ(decoded.value().Match.size(), 1u);
  EXPECT_EQ(decoded.value().Match[0].Expstr, "f\\(([^)]*)\\)");
}

}  // namespace
