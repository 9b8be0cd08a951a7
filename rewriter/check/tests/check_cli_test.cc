// The program as a user runs it: what it prints and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "deep_expression_rules.h"
#include "testing/run_program.h"
#include "testing/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using CheckRun = common::testing::ProgramRun;

// What a run of the program gets besides its arguments.
struct CheckSetting {
  // Set on top of the test's own environment. With RIVO_PATH empty and VELA_PATH naming a
  // directory that does not exist, a run that names no RULES finds a rule file only where a test
  // sets these itself, as FindsTheRuleFileAsRegpruneDoes does.
  std::string environment = "RIVO_PATH= VELA_PATH=/nonexistent";  // set over the test's own
  // When set, it becomes both the soft and the hard RLIMIT_AS of the program, so the program
  // cannot raise it again. The default nullopt leaves the inherited limit alone.
  std::optional<rlim_t> address_space_limit = std::nullopt;
  // Every write to /dev/full fails with "no space left on device", the message
  // AReportThatCannotBeWrittenIsAnError expects.
  bool report_to_full_device = false;  // standard output on /dev/full
};

// Each test gets its own scratch directory holding a copy of the shipped examples. It runs the
// built binary as a separate process and inspects its status, standard output and standard error.
class CheckCli : public testing::Test {
 protected:
  void SetUp() override {
    // The copy lets tests name examples/... relative to dir_. It also means a run with --write
    // could change only the copy.
    fs::copy(fs::path(REGPRUNE_EXAMPLES), dir_ / "examples", fs::copy_options::recursive);
  }
  void Write(const std::string& name, const std::string& bytes) { scratch_.Write(name, bytes); }
  // The standard error of the last run.
  std::string Stderr() { return stderr_; }

  // Runs the program with the words of `arguments`, in `dir`.
  CheckRun RunCheck(const fs::path& dir, const std::string& arguments, CheckSetting setting = {}) {
    std::vector<std::string> argv = common::testing::SplitWords(arguments);
    argv.insert(argv.begin(), REGPRUNE_CHECK_BINARY);
    common::testing::ProgramOptions options;
    options.environment = common::testing::EnvironmentWith(
        common::testing::SplitWords(setting.environment));
    options.directory = dir;
    // This captures `setting` by reference. That is valid because RunProgram returns the finished
    // run, with its status and output, before RunCheck returns.
    options.before_exec = [&setting] {
      if (setting.address_space_limit) {
        struct rlimit limit = {*setting.address_space_limit, *setting.address_space_limit};
        setrlimit(RLIMIT_AS, &limit);
      }
      if (setting.report_to_full_device) {
        const int full = open("/dev/full", O_WRONLY);
        // 125 is none of the program's own statuses (0, 1 or 2), so a failure to redirect shows up
        // as a failed expectation.
        if (full < 0 || dup2(full, STDOUT_FILENO) < 0) _exit(125);
      }
    };
    CheckRun run = common::testing::RunProgram(argv, options);
    // Kept for Stderr(). Each RunCheck overwrites it, so Stderr() always describes the most recent
    // run.
    stderr_ = run.err;
    return run;
  }

  common::testing::ScratchDirectory scratch_{"regprune-check-cli"};
  // Declared after scratch_ so that it is initialised from the scratch directory already made.
  // Reordering these members would read the path before it exists.
  const fs::path dir_ = scratch_.path();
  std::string stderr_;
};

// The byte counts add up. Rule 1 cuts ", 0, stream", which is 11 bytes. Rule 2 cuts "Async" (5)
// and ", stream" (8), which is 13. Together they give the 24 in the total line.
TEST_F(CheckCli, TheShippedExampleIsCleanAndShowsEachCut) {
  CheckRun run = RunCheck(dir_, "examples/toolkit/bin/conf_regex.yaml examples/saxpy.cu");
  EXPECT_EQ(run.status, 0) << Stderr();
  EXPECT_EQ(run.out,
            "rule file: examples/toolkit/bin/conf_regex.yaml\n"
            "examples/saxpy.cu:17:31: rule 1 cuts \", 0, stream\"\n"
            "examples/saxpy.cu:18:13: rule 2 cuts \"Async\"\n"
            "examples/saxpy.cu:18:68: rule 2 cuts \", stream\"\n"
            "rule 1 (line 13): 1 spans selected, 1 cuts, 11 bytes removed, 6 examples passed, 0 "
            "failed\n"
            "rule 2 (line 28): 1 spans selected, 2 cuts, 13 bytes removed, 4 examples passed, 0 "
            "failed\n"
            "1 of 1 files would change, 3 cuts, 24 bytes removed\n");
}

// Nesting the engine accepts but a C stack could not follow level by level,
// in the selecting and in the removal expression: reported and diffed as
// regprune would port the file.
TEST_F(CheckCli, DeeplyNestedExpressionsAreCheckedExactly) {
  // Each pair supplies a selecting and a removal expression. Both must still give the exact cuts
  // on "xaay": one byte "a" at column 2 and one at column 3, leaving "xy" in the diff.
  const auto rules = regprune::DeepExpressionRules(100'000);
  Write("a.cu", "xaay\n");
  for (const auto& [selecting, removal] : rules) {
    Write("deep.yaml",
          "match:\n  - expstr: '" + selecting + "'\n    group_remove: ['" + removal + "']\n");
    CheckRun run = RunCheck(dir_, "deep.yaml a.cu");
    EXPECT_EQ(run.status, 0) << selecting.substr(0, 20) << " " << Stderr().substr(0, 200);
    EXPECT_NE(run.out.find("a.cu:1:2: rule 1 cuts \"a\"\na.cu:1:3: rule 1 cuts \"a\"\n"),
              std::string::npos)
        << run.out.substr(0, 300);
    run = RunCheck(dir_, "--diff deep.yaml a.cu");
    EXPECT_NE(run.out.find("\n-xaay\n+xy\n"), std::string::npos) << run.out.substr(0, 300);
  }
}

TEST_F(CheckCli, FindsTheRuleFileAsRegpruneDoes) {
  // RIVO_PATH=examples/toolkit leads to RIVO_PATH/bin/conf_regex.yaml. rfind(..., 0) == 0 checks
  // that the JSON report starts with that path.
  CheckRun run = RunCheck(dir_, "--json", {"RIVO_PATH=examples/toolkit VELA_PATH="});
  EXPECT_EQ(run.status, 0) << Stderr();
  EXPECT_EQ(run.out.rfind("{\"rules_file\": \"examples/toolkit/bin/conf_regex.yaml\",\n", 0), 0u)
      << run.out;
  // When VELA_PATH names a missing directory, the open error for
  // VELA_PATH/tools/tidegate/bin/conf_regex.yaml comes first. Then come the no-rule-file message
  // and the usage, with status 2.
  run = RunCheck(dir_, "", {"RIVO_PATH= VELA_PATH=" + (dir_ / "none").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(Stderr(), "regprune-check: read json file error: open " + (dir_ / "none").string() +
                          "/tools/tidegate/bin/conf_regex.yaml: no such file or directory\n"
                          "regprune-check: no rule file: give RULES, or set RIVO_PATH (for "
                          "RIVO_PATH/bin/conf_regex.yaml) or VELA_PATH (for "
                          "VELA_PATH/tools/tidegate/bin/conf_regex.yaml)\n"
                          "usage: regprune-check [OPTION...] [RULES [PATH...]]\n"
                          "Try 'regprune-check --help' for more.\n");
}

TEST_F(CheckCli, WarningsAndErrorsMakeTheStatusOne) {
  Write("warn.yaml", "match:\n  - expstr: a\n    group_remove: [a]\n");
  Write("bad.yaml", "match: [\n");
  Write("note.yaml", "match:\n  - expstr: 'a*'\n    group_remove: ['(a)']\n");
  // A removal expression without a capturing group is only a warning here, yet it makes the status
  // 1.
  CheckRun run = RunCheck(dir_, "warn.yaml");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "rule file: warn.yaml\n"
            "warn.yaml:3:20: warning: removal expression `a` has no capturing group; it cuts "
            "nothing\n");
  // A rule file that does not parse stops the run before any file is checked.
  run = RunCheck(dir_, "bad.yaml examples/saxpy.cu");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("bad.yaml:2: error: yaml: line 2: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("saxpy"), std::string::npos) << "no file is run without rules";
  // A rule file that draws only a note, and no warning or error, leaves the status at 0.
  EXPECT_EQ(RunCheck(dir_, "note.yaml").status, 0);
}

// The gate passes a tree only when the rules could have cut something in it:
// a finding that leaves a rule idle fails it, as an error does.
TEST_F(CheckCli, ExitCodeFailsARuleFileWhoseRulesCutNothing) {
  Write("clean.cu", "int x;\n");
  Write("port.cu", "f(a, 0);\n");
  // Under --exit-code, 0 means nothing would change and 1 means a file would be ported. Every
  // fault in the rule file gives 2, including a removal without a group, which without --exit-code
  // gives 1.
  const struct {
    const char* name;
    const char* rules;
    const char* file;
    int status;
  } cases[] = {
      {"nothing to port", "match:\n  - expstr: 'f\\('\n    group_remove: ['(, 0)']\n", "clean.cu",
       0},
      {"a file to port", "match:\n  - expstr: 'f\\([^)]*'\n    group_remove: ['(, 0)']\n",
       "port.cu", 1},
      {"a misspelt key", "match:\n  - expstr: 'f\\('\n    group_removes: ['(, 0)']\n", "clean.cu",
       2},
      {"an unknown key beside both",
       "match:\n  - expstr: 'f\\('\n    group_remove: ['(, 0)']\n"
       "    exampels: []\n",
       "clean.cu", 2},
      {"no removal expressions", "match:\n  - expstr: 'f\\('\n", "clean.cu", 2},
      {"a removal without a group", "match:\n  - expstr: 'f\\('\n    group_remove: [', 0']\n",
       "clean.cu", 2},
      {"a misspelt match", "mach:\n  - expstr: 'f\\('\n    group_remove: ['(, 0)']\n", "clean.cu",
       2},
      {"a note only", "match:\n  - expstr: 'f*'\n    group_remove: ['(, 0)']\n", "clean.cu", 0},
  };
  for (const auto& c : cases) {
    Write("rules.yaml", c.rules);
    const CheckRun run = RunCheck(dir_, std::string("--exit-code rules.yaml ") + c.file);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.out << Stderr();
  }
}

TEST_F(CheckCli, AFileThatCannotBeCheckedIsReportedAndTheOthersStillAre) {
  Write("compile.yaml", "match:\n  - expstr: 'cudaFree'\n    group_remove: ['(x']\n");
  // A dangling link named on the command line is opened rather than skipped. That is why the
  // expected error is "no such file or directory".
  fs::create_symlink("nowhere.cu", dir_ / "dangling.cu");
  CheckRun run = RunCheck(dir_,
                          "--json examples/toolkit/bin/conf_regex.yaml missing.cu "
                          "examples/saxpy.cu dangling.cu");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("{\"path\": \"missing.cu\", \"cuts\": [], \"error\": \"read file error: "
                         "open missing.cu: no such file or directory\"}"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("{\"path\": \"dangling.cu\", \"cuts\": [], \"error\": \"read file "
                         "error: open dangling.cu: no such file or directory\"}"),
            std::string::npos)
      << "a named symbolic link is taken, even a dangling one";
  EXPECT_NE(run.out.find("{\"rule\": 2, \"removal\": 1, \"offset\": 505, \"length\": 5, "
                         "\"line\": 18, \"column\": 13, \"text\": \"Async\"}"),
            std::string::npos);
  // Three files are counted: missing.cu, saxpy.cu and dangling.cu. Two failed, and "written" is
  // null because --write was not given.
  EXPECT_NE(run.out.find(" \"total\": {\"files\": 3, \"changed\": 1, \"cuts\": 3, \"bytes\": 24, "
                         "\"failed\": 2, \"written\": null}}\n"),
            std::string::npos);

  // The bad removal expression is an error of the rule file, and of the one
  // file whose run reaches it.
  Write("plain.cu", "int x;\n");
  // plain.cu has no cudaFree, so its run never reaches the removal expression that fails to
  // compile. Only saxpy.cu fails, which gives "0 of 2 files would change, ... 1 failed".
  run = RunCheck(dir_, "compile.yaml plain.cu examples/saxpy.cu");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "rule file: compile.yaml\n"
            "compile.yaml:3:20: error: regexp: Compile(`(x`): missing ): (x\n"
            "examples/saxpy.cu: error: regexp: Compile(`(x`): missing ): (x\n"
            "rule 1 (line 2): 0 spans selected, 0 cuts, 0 bytes removed\n"
            "0 of 2 files would change, 0 cuts, 0 bytes removed, 1 failed\n");
}

using common::testing::WhyAddressSpaceLimitsDoNotApply;

TEST_F(CheckCli, MemoryThatRunsOutCostsOneFileOrEndsTheRunInOneLine) {
  if (auto why_not = WhyAddressSpaceLimitsDoNotApply()) GTEST_SKIP() << *why_not;
  // Room to read the large file, not to check it with a cut every 3 bytes.
  Write("dense.yaml", "match:\n  - expstr: '[^\\n]+'\n    group_remove: ['(,)']\n");
  std::string large;
  // This repeats "ab," (48 << 20) / 3 = 16777216 times, making a 48 MiB file. With the dense rule
  // that is one cut every 3 bytes, under an 80 MiB (81920 << 10) limit.
  for (int i = 0; i < (48 << 20) / 3; ++i) large += "ab,";
  Write("large.cu", large);
  Write("small.cu", "a,b\n");
  CheckRun run =
      RunCheck(dir_, "--json dense.yaml large.cu small.cu", {.address_space_limit = 81920 << 10});
  EXPECT_EQ(run.status, 1) << Stderr();
  EXPECT_NE(run.out.find("{\"path\": \"large.cu\", \"cuts\": [], \"error\": \"cannot allocate "
                         "memory\"}"),
            std::string::npos)
      << run.out.substr(0, 2000);
  EXPECT_NE(run.out.find("{\"path\": \"small.cu\", \"cuts\": [\n   {\"rule\": 1"),
            std::string::npos);
  // The out-of-memory failure costs only large.cu. small.cu still yields its one 1-byte cut, and
  // the totals count both files.
  EXPECT_NE(run.out.find("\"total\": {\"files\": 2, \"changed\": 1, \"cuts\": 1, \"bytes\": 1, "
                         "\"failed\": 1, \"written\": null}}\n"),
            std::string::npos)
      << "the report is complete";

  // Memory that runs out outside a file's check ends the run, in a line.
  std::string many = "match:\n";
  // 600000 one-line rules have to be held before any file is checked. Under 40 MiB, running out
  // there ends the whole run with status 2 and a single line.
  for (int i = 0; i < 600000; ++i) many += "  - {expstr: a, group_remove: ['(b)']}\n";
  Write("many.yaml", many);
  run = RunCheck(dir_, "many.yaml small.cu", {.address_space_limit = 40960 << 10});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(Stderr(), "regprune-check: cannot allocate memory\n");
}

TEST_F(CheckCli, AReportThatCannotBeWrittenIsAnError) {
  std::string long_file;
  for (int i = 0; i < 100000; ++i) long_file += "a,b\n";
  Write("long.cu", long_file);
  Write("dense.yaml", "match:\n  - expstr: '[^\\n]+'\n    group_remove: ['(,)']\n");
  // Every combination is tried: no file and a long file, plain and JSON reports. Each must give
  // status 2 and the same single message.
  for (const std::string files : {"", " long.cu"}) {
    for (const std::string json : {"", "--json "}) {
      CheckRun run = RunCheck(dir_, json + "dense.yaml" + files, {.report_to_full_device = true});
      EXPECT_EQ(run.status, 2) << json << files;
      EXPECT_EQ(Stderr(), "regprune-check: cannot write the report: no space left on device\n");
    }
  }
}

TEST_F(CheckCli, UsageErrors) {
  EXPECT_EQ(RunCheck(dir_, "--jsn").status, 2);
  EXPECT_EQ(Stderr(),
            "regprune-check: unknown option `--jsn`\n"
            "usage: regprune-check [OPTION...] [RULES [PATH...]]\n"
            "Try 'regprune-check --help' for more.\n");
  // Each of these is rejected with status 2, including --files0-from=- when paths are also named
  // on the command line.
  for (const char* wrong : {"--color=sometimes", "--json --diff", "--suffixes=cu,,h", "--suffixes",
                            "--write=yes", "--files0-from=- rules.yaml x.cu"}) {
    EXPECT_EQ(RunCheck(dir_, wrong).status, 2) << wrong;
    EXPECT_TRUE(Stderr().starts_with("regprune-check: ")) << Stderr();
  }
  // -h placed between other words still prints the help and exits 0. The help must mention every
  // option listed below, and RIVO_PATH.
  for (const char* help : {"--help", "-h", "rules.yaml -h x.cu"}) {
    CheckRun run = RunCheck(dir_, help);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("usage: regprune-check [OPTION...] [RULES [PATH...]]\n"));
    for (const char* option : {"--json", "--diff", "--color", "--write", "--exit-code",
                               "--suffixes", "--files0-from", "--version", "RIVO_PATH"}) {
      EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
  }
  CheckRun version = RunCheck(dir_, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("regprune-check (regprune) ")) << version.out;
  // The version line must contain some digit; no particular version is required.
  EXPECT_NE(version.out.find_first_of("0123456789"), std::string::npos);

  // A directory given as RULES is a read error of the rule file, with status 2.
  EXPECT_EQ(RunCheck(dir_, "examples").status, 2);
  EXPECT_EQ(Stderr(), "regprune-check: read json file error: read examples: is a directory\n");
  Write("-r.yaml", "");
  // After "--", "-r.yaml" is taken as the rule file, not an option. An empty rule file checks
  // cleanly.
  EXPECT_EQ(RunCheck(dir_, "-- -r.yaml").status, 0);
  // Options may follow the paths.
  CheckRun late = RunCheck(dir_, "examples/toolkit/bin/conf_regex.yaml examples/saxpy.cu --json");
  EXPECT_TRUE(late.out.starts_with("{\"rules_file\"")) << late.out;
}

TEST_F(CheckCli, SaysThatRulesComeFirstWhenTheRuleFileLooksLikeSource) {
  // With the operands swapped, the source file is read as the rule file and gets a note that RULES
  // comes first. The status is 1.
  CheckRun run = RunCheck(dir_, "examples/saxpy.cu examples/toolkit/bin/conf_regex.yaml");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("examples/saxpy.cu: note: this looks like C or C++ source, not a rule "
                         "file: RULES comes first"),
            std::string::npos)
      << run.out;
  // The note also depends on the contents, since this file is named plain "rules", with no .cu or
  // .cpp suffix.
  Write("rules", "#include <cstdio>\nint main() { return 0; }\n");
  run = RunCheck(dir_, "rules");
  EXPECT_NE(run.out.find("rules: note: this looks like C or C++ source"), std::string::npos)
      << run.out;
  // A comment and an empty match list give only the rule-file line and nothing else.
  Write("fine.yaml", "# a comment\nmatch: []\n");
  EXPECT_EQ(RunCheck(dir_, "fine.yaml").out, "rule file: fine.yaml\n");
}

}  // namespace
