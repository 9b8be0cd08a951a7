#include "usage_words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "errno_text.h"

namespace common {
namespace {

// The words regprune-check has said since before they were shared.
TEST(UsageWords, AreRegpruneChecksWords) {
  const struct {
    std::string said;
    std::string expected;
  } cases[] = {
      {Backquoted("--jobs"), "`--jobs`"},
      {UnknownOption("--jsn"), "unknown option `--jsn`"},
      {UnknownOption("-x"), "unknown option `-x`"},
      {OptionNeedsValue("--jobs"), "option `--jobs` needs a value"},
      {OptionTakesNoValue("--json"), "option `--json` takes no value"},
      {TryHelpLine("portico-check"), "Try 'portico-check --help' for more.\n"},
      {CannotWriteReport(ENOSPC), "cannot write the report: no space left on device"},
      {CannotWriteReport(EPIPE), "cannot write the report: broken pipe"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.said, c.expected);
}

TEST(ErrnoText, LowersOnlyTheFirstLetter) {
  EXPECT_EQ(ErrnoText(ENOENT), "no such file or directory");
  EXPECT_EQ(ErrnoText(EACCES), "permission denied");
  // A value the system has no name for keeps its number.
  EXPECT_EQ(ErrnoText(99999), "unknown error 99999");
}

}  // namespace
}  // namespace common
