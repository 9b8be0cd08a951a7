// The mistakes the three programs share, said in one way by each: an
// unknown option, an option without its value, a file that is not there and
// a standard output that cannot be written. Each program runs as a child,
// as a user runs it, in a directory of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver.h"
#include "exit_status.h"
#include "run_check.h"
#include "testing/run_program.h"
#include "testing/scratch_directory.h"

namespace {

// How a run of one program must end.
struct MessageCase {
  std::string what;
  std::vector<std::string> argv;
  int status;
  /// The program's line about the mistake: the first line of standard error
  /// (of standard output for regprune, which says its failures there).
  std::string line;
  /// A usage error: the usage follows, then the line pointing at --help.
  bool usage = false;
  /// Standard output is /dev/full.
  bool output_full = false;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(ProgramMessages, TheProgramsSayTheSharedMistakesAlike) {
  const std::string regprune = REGPRUNE_BINARY;
  const std::string check = REGPRUNE_CHECK_BINARY;
  const std::string portico = PORTICO_CHECK_BINARY;
  constexpr int kUsageError = regprune::check::kExitUsage;
  static_assert(kUsageError == portico::check::kExitCannotCheck);
  const MessageCase cases[] = {
      {"unknown option",
       {check, "--frobnicate"},
       kUsageError,
       "regprune-check: unknown option `--frobnicate`",
       true},
      {"unknown option",
       {portico, "--frobnicate", "a.out"},
       kUsageError,
       "portico-check: unknown option `--frobnicate`",
       true},
      {"missing value",
       {check, "--jobs"},
       kUsageError,
       "regprune-check: option `--jobs` needs a value",
       true},
      {"missing value",
       {portico, "--halyard"},
       kUsageError,
       "portico-check: option `--halyard` needs a value",
       true},
      {"unwanted value",
       {check, "--json=yes"},
       kUsageError,
       "regprune-check: option `--json` takes no value",
       true},
      {"unwanted value",
       {portico, "--json=yes", "a.out"},
       kUsageError,
       "portico-check: option `--json` takes no value",
       true},
      // regprune's failure lines are its own, and it says them with status 0.
      {"missing file",
       {regprune, "absent.cu", "out.cu", "rules.yaml"},
       regprune::kExitOk,
       "read file error: open absent.cu: no such file or directory"},
      {"missing file",
       {check, "absent.yaml"},
       kUsageError,
       "regprune-check: read json file error: open absent.yaml: no such file or directory"},
      {"missing file",
       {portico, "absent"},
       kUsageError,
       "portico-check: open absent: no such file or directory"},
      {"missing file",
       {portico, "--source", "absent.cu"},
       kUsageError,
       "portico-check: open absent.cu: no such file or directory"},
      {"unwritable output",
       {check, "--version"},
       kUsageError,
       "regprune-check: cannot write the report: no space left on device",
       false,
       true},
      {"unwritable output",
       {portico, "--version"},
       kUsageError,
       "portico-check: cannot write the report: no space left on device",
       false,
       true},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.argv[0]);
    common::testing::ScratchDirectory scratch("program-messages");
    scratch.Write("rules.yaml", "match: []\n");
    common::testing::ProgramOptions options;
    options.directory = scratch.path();
    const bool output_full = c.output_full;
    options.before_exec = [output_full] {
      if (!output_full) return;
      const int full = open("/dev/full", O_WRONLY);
      if (full < 0 || dup2(full, STDOUT_FILENO) < 0) _exit(125);
    };
    const common::testing::ProgramRun run = common::testing::RunProgram(c.argv, options);
    EXPECT_EQ(run.status, c.status) << run.err;
    const bool on_output = c.argv[0] == regprune;
    const std::vector<std::string> lines = Lines(on_output ? run.out : run.err);
    ASSERT_FALSE(lines.empty()) << run.out << run.err;
    EXPECT_EQ(lines.front(), c.line);
    if (c.usage) {
      ASSERT_GE(lines.size(), 3u) << run.err;
      EXPECT_TRUE(lines[1].starts_with("usage: ")) << run.err;
      EXPECT_EQ(lines.back(),
                "Try '" + c.argv[0].substr(c.argv[0].rfind('/') + 1) + " --help' for more.");
    } else {
      EXPECT_EQ(lines.size(), 1u) << run.out << run.err;
    }
  }
}

}  // namespace
