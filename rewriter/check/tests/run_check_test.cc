// RunRegpruneCheck over files held in memory: the rule file and the files
// checked are read, and --write replaces them, through the file system it is
// given.
#include "run_check.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "in_memory_file_system.h"
#include "number_argument_rules.h"
#include "testing/captured_streams.h"

namespace regprune::check {
namespace {


// What one run left behind: its exit status and the bytes written to each stream. `status` is -1
// only until RunOn stores the run's own.
struct CheckOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// `git` is passed to the run as given, null by default.
CheckOutcome RunOn(files::InMemoryFileSystem& files, std::vector<std::string_view> arguments,
                   files::GitFiles* git = nullptr) {
  common::testing::CapturedStreams captured;
  // Every variable reads as unset, whatever its name, so no expectation depends on the environment
  // of the machine running the tests.
  auto environment = [](std::string_view) -> std::optional<std::string_view> {
    return std::nullopt;
  };
  CheckOutcome outcome;
  outcome.status = RunRegpruneCheck(arguments, environment, files, captured.streams(), git);
  // The captured bytes are moved out before `captured` goes out of scope at return.
  outcome.out = std::move(captured.output.bytes);
  outcome.err = std::move(captured.error.bytes);
  return outcome;
}

// Holds the rules in "mem/rules.yaml" and two files, a.cu calling f and b.cu calling g, each with
// a trailing ", 1". Every expected report cuts a.cu and leaves b.cu alone.
files::InMemoryFileSystem Tree() {
  files::InMemoryFileSystem files;
  files.AddDirectory("mem");
  files.AddFile("mem/rules.yaml", std::string(kNumberArgumentRules));
  files.AddFile("mem/a.cu", "f(a, 1)\n");
  files.AddFile("mem/b.cu", "g(a, 1)\n");
  return files;
}

TEST(RunCheck, ReadsTheRuleFileThroughTheFileSystem) {
  files::InMemoryFileSystem files = Tree();
  // A rule file that cannot be read is a usage error. It is reported on standard error alone, and
  // standard output stays empty.
  CheckOutcome r = RunOn(files, {"mem/none.yaml"});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "regprune-check: read json file error: open mem/none.yaml: no such file or "
            "directory\n");

  // With no path after the rule file, the run only names its rule file and exits clean.
  r = RunOn(files, {"mem/rules.yaml"});
  EXPECT_EQ(r.status, kExitClean) << r.err;
  EXPECT_EQ(r.out, "rule file: mem/rules.yaml\n");
}

TEST(RunCheck, ChecksAndWritesFilesThroughTheFileSystem) {
  files::InMemoryFileSystem files = Tree();
  // The missing file is reported among the others and counted as failed, and b.cu is still checked
  // after it. One file with cuts makes the status kExitFindings.
  CheckOutcome r =
      RunOn(files, {"mem/rules.yaml", "mem/a.cu", "mem/missing.cu", "mem/b.cu"});
  EXPECT_EQ(r.status, kExitFindings) << r.err;
  // Traced: the cut starts at byte 3 of "f(a, 1)", column 4, and ", 1" is 3 bytes. That gives 1
  // span and 1 cut, and 1 of the 3 named files would change.
  EXPECT_EQ(r.out,
            "rule file: mem/rules.yaml\n"
            "mem/a.cu:1:4: rule 1 cuts \", 1\"\n"
            "mem/missing.cu: error: read file error: open mem/missing.cu: no such file or "
            "directory\n"
            "rule 1 (line 2): 1 spans selected, 1 cuts, 3 bytes removed\n"
            "1 of 3 files would change, 1 cuts, 3 bytes removed, 1 failed\n");
  // Without --write nothing is written, so a.cu keeps its ", 1" and WrittenPaths stays empty.
  EXPECT_EQ(files.Contents("mem/a.cu"), "f(a, 1)\n");
  EXPECT_EQ(files.WrittenPaths(), std::vector<std::string>{});

  // Named twice, a file is checked and written once.
  r = RunOn(files, {"--write", "mem/rules.yaml", "mem/a.cu", "mem/b.cu", "mem/a.cu"});
  // With --write the status is clean although a file had cuts. The summary counts 2 distinct
  // files, not the 4 paths named.
  EXPECT_EQ(r.status, kExitClean) << r.err;
  EXPECT_EQ(r.out,
            "rule file: mem/rules.yaml\n"
            "mem/a.cu:1:4: rule 1 cuts \", 1\"\n"
            "rule 1 (line 2): 1 spans selected, 1 cuts, 3 bytes removed\n"
            "1 of 2 files would change, 1 cuts, 3 bytes removed, 1 written, 0 failed\n");
  EXPECT_EQ(files.WrittenPaths(), std::vector<std::string>{"mem/a.cu"});
  // a.cu is written once: "f(a, 1)\n" without its 3 bytes at offset 3 is "f(a)\n".
  EXPECT_EQ(files.Contents("mem/a.cu"), "f(a)\n");
  EXPECT_EQ(files.Contents("mem/b.cu"), "g(a, 1)\n");
}

// A directory is walked in the file system given: hidden entries left out,
// each directory's entries in byte order of their names.
TEST(RunCheck, WalksDirectoriesThroughTheFileSystem) {
  files::InMemoryFileSystem files = Tree();
  // Both a hidden directory's entry and a hidden file hold a cut the rule would make, so either
  // one showing in the report fails the test.
  files.AddDirectory("mem/.git");
  files.AddFile("mem/.git/c.cu", "f(c, 1)\n");
  files.AddFile("mem/.d.cu", "f(d, 1)\n");
  files.AddDirectory("mem/sub");
  files.AddFile("mem/sub/e.cu", "f(e, 1)\n");
  // notes.txt holds a cut the rule would make, yet no line of the expected report names it.
  files.AddFile("mem/sub/notes.txt", "f(n, 1)\n");
  CheckOutcome r = RunOn(files, {"mem/rules.yaml", "mem/"});
  // Three files are checked: a.cu, b.cu and sub/e.cu. The cut in a.cu is reported before the one
  // in sub/e.cu, as "a.cu" sorts before "sub".
  EXPECT_EQ(r.status, kExitClean) << r.err;
  EXPECT_EQ(r.out,
            "rule file: mem/rules.yaml\n"
            "mem/a.cu:1:4: rule 1 cuts \", 1\"\n"
            "mem/sub/e.cu:1:4: rule 1 cuts \", 1\"\n"
            "rule 1 (line 2): 2 spans selected, 2 cuts, 6 bytes removed\n"
            "2 of 3 files would change, 2 cuts, 6 bytes removed\n");
}

// Stands for git in a work tree of the directory "mem".
class MemWorkTree : public files::GitFiles {
 public:
  // `taken` is the listing given for "mem", with names relative to it.
  explicit MemWorkTree(std::vector<std::string> taken) : taken_(std::move(taken)) {}
  // Only "mem" has entries; any other directory gets an empty listing.
  files::Result<files::GitListing> Taken(const std::string& directory) override {
    if (directory != "mem") return files::GitListing{};
    return files::GitListing{taken_, std::nullopt};
  }

 private:
  std::vector<std::string> taken_;
};

TEST(RunCheck, WalksWhatGitTakesUnlessToldNotTo) {
  files::InMemoryFileSystem files = Tree();
  // git takes b.cu and rules.yaml, but not a.cu.
  MemWorkTree git({"b.cu", "rules.yaml"});
  // The walk of "mem" gives b.cu, and a.cu is checked because it is named itself. That makes 2
  // files, with a.cu the one that would change.
  CheckOutcome r = RunOn(files, {"mem/rules.yaml", "mem", "mem/a.cu"}, &git);
  EXPECT_EQ(r.status, kExitClean) << r.err;
  EXPECT_EQ(r.out,
            "rule file: mem/rules.yaml\n"
            "mem/a.cu:1:4: rule 1 cuts \", 1\"\n"
            "rule 1 (line 2): 1 spans selected, 1 cuts, 3 bytes removed\n"
            "1 of 2 files would change, 1 cuts, 3 bytes removed\n");

  // With --no-ignore the walk finds a.cu without git's listing, and with --name-only it is the one
  // name printed.
  r = RunOn(files, {"--no-ignore", "--name-only", "mem/rules.yaml", "mem"}, &git);
  EXPECT_EQ(r.status, kExitClean) << r.err;
  EXPECT_EQ(r.out, "mem/a.cu\n");
}

// The names alone on standard output, the report without its cuts on
// standard error; with --write, the names of the files written.
TEST(RunCheck, NameOnlyGivesThePathsThatWouldChange) {
  files::InMemoryFileSystem files = Tree();
  files.AddDirectory("mem/sub");
  files.AddFile("mem/sub/e.cu", "f(e, 1)\n");
  // The report on standard error keeps the rule's tally and the totals but drops each cut's line.
  const std::string report =
      "rule file: mem/rules.yaml\n"
      "rule 1 (line 2): 2 spans selected, 2 cuts, 6 bytes removed\n"
      "2 of 3 files would change, 2 cuts, 6 bytes removed";
  CheckOutcome r = RunOn(files, {"--name-only", "mem/rules.yaml", "mem"});
  EXPECT_EQ(r.status, kExitClean) << r.err;
  EXPECT_EQ(r.out, "mem/a.cu\nmem/sub/e.cu\n");
  EXPECT_EQ(r.err, report + "\n");

  r = RunOn(files, {"--name-only", "--write", "mem/rules.yaml", "mem"});
  EXPECT_EQ(r.status, kExitClean) << r.err;
  EXPECT_EQ(r.out, "mem/a.cu\nmem/sub/e.cu\n");
  // Only with --write does the summary gain its written and failed counts.
  EXPECT_EQ(r.err, report + ", 2 written, 0 failed\n");
  // The walk wrote sub/e.cu as well as a.cu, each without its ", 1".
  EXPECT_EQ(files.Contents("mem/sub/e.cu"), "f(e)\n");

  // --name-only and --json together are a usage error, with nothing on standard output.
  r = RunOn(files, {"--name-only", "--json", "mem/rules.yaml", "mem"});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_EQ(r.out, "");
}

// The rule file's and the run's diagnostics are on standard error whenever
// standard output carries something for a program to read, and with the
// report otherwise.
TEST(RunCheck, DiagnosticsGoToStandardErrorWheneverStandardOutputCarriesAnotherForm) {
  files::InMemoryFileSystem files = Tree();
  // The second removal expression of rule 1 has no capturing group, which draws the rule file's
  // warning. Rule 2 names a call found in neither file, which draws the run's warning.
  files.AddFile("mem/warn.yaml",
                "match:\n"
                "  - expstr: 'f\\([^)]*\\)'\n"
                "    group_remove: ['(,\\s*\\d+)', 'a']\n"
                "  - expstr: 'cudaMallocc'\n"
                "    group_remove: ['(c)']\n");
  const std::string rule_file_warning =
      "mem/warn.yaml:3:33: warning: removal expression `a` has no capturing group";
  const std::string run_warning = "mem/warn.yaml:4: warning: rule 2 selected nothing";
  struct Case {
    std::vector<std::string_view> options;
    // Whether both warnings belong on standard error rather than in the report on standard output.
    bool on_standard_error;
  };
  for (const Case& c : {Case{{}, false}, Case{{"--diff"}, true}, Case{{"--json"}, true},
                        Case{{"--name-only"}, true}}) {
    std::vector<std::string_view> arguments = c.options;
    arguments.insert(arguments.end(), {"mem/warn.yaml", "mem/a.cu"});
    CheckOutcome r = RunOn(files, arguments);
    // Each warning must appear in the chosen stream and be absent from the other. A warning on the
    // wrong stream fails, and so does one on both.
    const std::string& expected_in = c.on_standard_error ? r.err : r.out;
    const std::string& expected_not_in = c.on_standard_error ? r.out : r.err;
    for (const std::string& warning : {rule_file_warning, run_warning}) {
      EXPECT_NE(expected_in.find(warning), std::string::npos)
          << (c.options.empty() ? "report" : c.options[0]) << "\n" << expected_in;
      EXPECT_EQ(expected_not_in.find(warning), std::string::npos) << expected_not_in;
    }
  }
}

// Run bare, with no rule file where the unset variables lead: the way on.
TEST(RunCheck, ABareRunWithNoRuleFileNamesTheWayOnWithTheUsage) {
  files::InMemoryFileSystem files = Tree();
  // No arguments and no variables set: the default rule file is tried and cannot be read. The run
  // then names the variables that would lead to one, then gives the usage, all on standard error.
  CheckOutcome r = RunOn(files, {});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "regprune-check: read json file error: open /tools/tidegate/bin/conf_regex.yaml: no "
            "such file or directory\n"
            "regprune-check: no rule file: give RULES, or set RIVO_PATH (for "
            "RIVO_PATH/bin/conf_regex.yaml) or VELA_PATH (for "
            "VELA_PATH/tools/tidegate/bin/conf_regex.yaml); neither is set\n"
            "usage: regprune-check [OPTION...] [RULES [PATH...]]\n"
            "Try 'regprune-check --help' for more.\n");
}

// A misspelt name selects nothing anywhere: the run says so at the rule's
// line, and the status stays that of the files.
TEST(RunCheck, ARuleThatSelectsNothingInTheRunIsWarnedOf) {
  files::InMemoryFileSystem files = Tree();
  // Rule 1 cuts as the number-argument rules do. Rule 2's selecting expression names a call found
  // in no file.
  files.AddFile("mem/two.yaml",
                "match:\n"
                "  - expstr: 'f\\([^)]*\\)'\n"
                "    group_remove: ['(,\\s*\\d+)']\n"
                "  - expstr: 'cudaMallocc\\([^)]*\\)'\n"
                "    group_remove: ['(,\\s*\\d+)']\n");
  CheckOutcome r = RunOn(files, {"mem/two.yaml", "mem/a.cu", "mem/b.cu"});
  EXPECT_EQ(r.status, kExitClean) << r.err;
  // The warning gives rule 2's line in the rule file and the count of files checked. Rule 2 still
  // gets its tally line, and the status stays clean.
  EXPECT_EQ(r.out,
            "rule file: mem/two.yaml\n"
            "mem/a.cu:1:4: rule 1 cuts \", 1\"\n"
            "mem/two.yaml:4: warning: rule 2 selected nothing in any of the 2 files checked\n"
            "rule 1 (line 2): 1 spans selected, 1 cuts, 3 bytes removed\n"
            "rule 2 (line 4): 0 spans selected, 0 cuts, 0 bytes removed\n"
            "1 of 2 files would change, 1 cuts, 3 bytes removed\n");

  // Over no file, or one that could not be read, nothing could be selected.
  for (std::vector<std::string_view> arguments :
       {std::vector<std::string_view>{"mem/two.yaml"}, {"mem/two.yaml", "mem/none.cu"}}) {
    // A run over no file, or over only a file that could not be read, gives no warning.
    r = RunOn(files, arguments);
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
  }

  // Over b.cu alone neither rule selects anything. The JSON lists a run diagnostic for each rule,
  // at that rule's line with a null column, in the singular "the file checked".
  r = RunOn(files, {"--json", "mem/two.yaml", "mem/b.cu"});
  EXPECT_EQ(r.status, kExitClean) << r.err;
  EXPECT_NE(r.out.find(" \"run_diagnostics\": [\n"
                       "  {\"severity\": \"warning\", \"line\": 2, \"column\": null, \"rule\": 1, "
                       "\"message\": \"rule 1 selected nothing in the file checked\"},\n"
                       "  {\"severity\": \"warning\", \"line\": 4, \"column\": null, \"rule\": 2, "
                       "\"message\": \"rule 2 selected nothing in the file checked\"}],\n"),
            std::string::npos)
      << r.out;
}

// A rule whose removal key is misspelt never runs: its own finding, not its
// selecting expression, is what the warning blames.
TEST(RunCheck, TheUnusedRuleWarningNamesTheRulesOwnFindingAsTheLikelierCause) {
  files::InMemoryFileSystem files = Tree();
  // The rule's removal key is misspelt, so rule 1 has no removal expression to run.
  files.AddFile("mem/misspelt.yaml",
                "match:\n"
                "  - expstr: 'f\\([^)]*\\)'\n"
                "    group_removes: ['(,\\s*\\d+)']\n");
  CheckOutcome r = RunOn(files, {"mem/misspelt.yaml", "mem/a.cu"});
  EXPECT_NE(r.out.find("mem/misspelt.yaml:2: warning: rule 1 selected nothing in the file "
                       "checked: the likelier cause is its finding at line 3 (key "
                       "`group_removes` is ignored; did you mean `group_remove`?), not its "
                       "selecting expression\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace regprune::check
