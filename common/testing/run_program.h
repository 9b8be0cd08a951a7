// Runs a program as a child process, without a shell, and collects what it
// writes and how it ended.
//
//   ProgramRun run = RunProgram({REGPRUNE_BINARY, "in.cu", "out.cu", "rules.yaml"},
//                               {.environment = {{"HOME=/nonexistent"}}, .directory = dir});
//   EXPECT_EQ(run.status, 0) << run.err;
//
// A test that acts while the program runs starts it and finishes it later:
//
//   RunningProgram child = StartProgram({binary, ...});
//   ... kill(child.pid, SIGTERM) ...
//   ProgramRun run = Finish(child);
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common::testing {

/// How to start the program; the defaults give it the test's own surroundings.
struct ProgramOptions {
  /// The child's whole environment, NAME=value each; the test's own where absent.
  std::optional<std::vector<std::string>> environment;
  /// Its standard input; the test's own where absent.
  std::optional<std::string> input;
  /// The directory it starts in; the test's own where empty.
  std::filesystem::path directory;
  /// Runs in the child just before exec, after the directory is entered: for
  /// limits, the umask, signals or dropping privileges. It may _exit to fail.
  std::function<void()> before_exec;
  /// Takes standard output in pieces as it comes, instead of collecting it,
  /// for programs that write more than a test should hold.
  std::function<void(std::string_view)> on_output;
};

/// How a program ended and what it wrote.
struct ProgramRun {
  /// Its exit status, or 128 + the signal that ended it.
  int status = -1;
  std::string out;
  std::string err;
  /// Its peak resident set, in bytes.
  long long peak_memory = 0;
};

/// A started program: its process and the test's ends of its pipes.
struct RunningProgram {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
  std::string input;
  std::function<void(std::string_view)> on_output;
};

/// Starts `argv` (argv[0] is looked up in PATH where it has no slash); a
/// child that cannot exec ends with status 127.
RunningProgram StartProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});
/// Feeds its input, collects its output and waits for it to end.
ProgramRun Finish(RunningProgram program);
/// The words of `text` split at white space, as a shell splits a command
/// line without quotes: for arguments and settings written as one string.
std::vector<std::string> SplitWords(std::string_view text);
/// The test's own environment with each NAME=value of `settings` set in it.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings);
/// Why a limit on a child's address space cannot stand for a machine out of
/// memory in this build or run (a sanitizer reserves terabytes of it at
/// start; a checker named in REGPRUNE_TEST_WRAPPER brings its own), or
/// nullopt where it can.
std::optional<std::string> WhyAddressSpaceLimitsDoNotApply();
/// StartProgram, then Finish.
ProgramRun RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

}  // namespace common::testing
