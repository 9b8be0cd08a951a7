/*
 * Checks that TemporaryNameFor fits a byte limit while keeping the name, and that a TemporaryFile
 * made beside in.cu leaves nothing when dropped or, once closed, takes in.cu's place.
 */
#include "temporary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/scratch_directory.h"

namespace files {
namespace {

namespace fs = std::filesystem;

// Each name is framed as "." + kept bytes + ".regprune-" + token. With a 6-byte token the frame is
// 17 bytes, so at NAME_MAX (255) at most 238 bytes are kept: 239 and 255 are cut to 238, and a
// limit of 17 keeps none.
TEST(TemporaryNameFor, FitsTheLimitAndKeepsTheNameRecognisable) {
  // Two bytes of one character. 237 'n' plus them makes 239 bytes, so the cut at 238 falls between
  // them and drops both; 236 'n' plus them is exactly 238.
  const std::string e_acute = "\xC3\xA9";
  struct Case {
    std::string name;
    size_t limit;
    std::string expected;
  } cases[] = {
      {"in.cu", NAME_MAX, ".in.cu.regprune-AbC123"},
      {std::string(238, 'n'), NAME_MAX, "." + std::string(238, 'n') + ".regprune-AbC123"},
      {std::string(239, 'n'), NAME_MAX, "." + std::string(238, 'n') + ".regprune-AbC123"},
      {std::string(255, 'n'), NAME_MAX, "." + std::string(238, 'n') + ".regprune-AbC123"},
      // A cut inside a two-byte character backs off to before it.
      {std::string(237, 'n') + e_acute + "x", NAME_MAX,
       "." + std::string(237, 'n') + ".regprune-AbC123"},
      {std::string(236, 'n') + e_acute + "x", NAME_MAX,
       "." + std::string(236, 'n') + e_acute + ".regprune-AbC123"},
      {"in.cu", 17, "..regprune-AbC123"},
  };
  for (const Case& c : cases) {
    const std::string name = TemporaryNameFor(c.name, "AbC123", c.limit);
    EXPECT_EQ(name, c.expected) << c.name.size();
    // The limit is checked on its own as well, so a wrong expected name cannot hide an overlong
    // one.
    EXPECT_LE(name.size(), c.limit);
  }
}

class TemporaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = common::FileDescriptor(open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::ofstream(dir_ / "in.cu") << "old";
  }
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  common::testing::ScratchDirectory scratch_{"regprune-temporary"};
  const fs::path dir_ = scratch_.path();
  common::FileDescriptor directory_;
};

TEST_F(TemporaryFileTest, ReplacesTheOriginalOrLeavesNothing) {
  {
    TemporaryFile abandoned;
    ASSERT_EQ(abandoned.Create(directory_.get(), "in.cu"), 0);
    EXPECT_EQ(Entries(), 2u);
  }
  EXPECT_EQ(Entries(), 1u);

  TemporaryFile replacement;
  ASSERT_EQ(replacement.Create(directory_.get(), "in.cu"), 0);
  ASSERT_EQ(write(replacement.fd(), "new", 3), 3);
  ASSERT_EQ(replacement.Close(), 0);
  // After the rename one entry is left: the temporary name is gone and in.cu reads "new".
  ASSERT_EQ(replacement.ReplaceOriginal(), 0);
  EXPECT_EQ(Entries(), 1u);
  std::ifstream in(dir_ / "in.cu");
  std::string contents;
  in >> contents;
  EXPECT_EQ(contents, "new");
}

}  // namespace
}  // namespace files
