// One run of regprune in-process over files in a temporary directory: the
// rewrite, the rule file's shape errors and the choice of the rule file.
#include "driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "number_argument_rules.h"
#include "real_file_system.h"
#include "testing/captured_streams.h"
#include "testing/scratch_directory.h"

namespace regprune {
namespace {

namespace fs = std::filesystem;

// Status starts at -1 so a test that reads it before a run has stored RunRegprune's return value
// cannot mistake it for success or the usage status 2.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> looked_up;  // environment variables, in order
};

// Each test gets its own scratch directory, and SetUp fills it with the input, the number-argument
// rules, a rule file whose expression does not compile and an empty directory.
class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    Write("in.cu", "x f(a, 1, b) y, 2\n");
    Write("rules.yaml", std::string(kNumberArgumentRules));
    Write("bad_expression.yaml", "match:\n  - expstr: 'a('\n");
    fs::create_directory(dir_ / "adir");
  }

  std::string P(const std::string& name) const { return scratch_.Path(name); }
  void Write(const std::string& name, const std::string& bytes) const { scratch_.Write(name, bytes); }
  std::string Read(const std::string& name) const { return scratch_.Read(name); }

  // Lookups are answered from `env` and recorded in order; the views returned point into `env`,
  // and `views` into `args`, both of which outlive the call.
  static Outcome Run(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {}) {
    Outcome outcome;
    std::vector<std::string_view> views(args.begin(), args.end());
    auto lookup = [&](std::string_view name) -> std::optional<std::string_view> {
      outcome.looked_up.emplace_back(name);
      auto found = env.find(std::string(name));
      if (found == env.end()) return std::nullopt;
      return std::string_view(found->second);
    };
    // A fresh real file system and fresh captured streams each run, so no output carries over
    // between calls.
    files::RealFileSystem files;
    common::testing::CapturedStreams captured;
  outcome.status = RunRegprune(views, lookup, files, captured.streams());
  outcome.out = std::move(captured.output.bytes);
  outcome.err = std::move(captured.error.bytes);
    return outcome;
  }

  common::testing::ScratchDirectory scratch_{"regprune-driver"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(Driver, RewritesInputIntoOutput) {
  // The `1` argument inside the call is dropped, while the `2` after it, outside any parentheses,
  // stays.
  Outcome r = Run({P("in.cu"), P("out.cu"), P("rules.yaml")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Read("out.cu"), "x f(a, b) y, 2\n");
}

// The order of the steps and their messages over both file systems is
// driver_steps_test.cc's; a device that takes no bytes only the real one has.
TEST_F(Driver, AFullDeviceIsAWriteFileError) {
  // Opening /dev/full succeeds and only the write fails, so the message names the write step and
  // the status stays 0.
  Outcome r = Run({P("in.cu"), "/dev/full", P("rules.yaml")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "write file error: write /dev/full: no space left on device\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Driver, RuleFileShapeErrorIsReportedWhole) {
  // `group_remove` holds a string where a list is wanted; the decode error is printed with its
  // header and the line it names.
  Write("bad.yaml", "match:\n  - expstr: a\n    group_remove: b\n");
  Outcome r = Run({P("in.cu"), P("out.cu"), P("bad.yaml")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "read json file error: yaml: unmarshal errors:\n"
            "  line 3: cannot unmarshal !!str `b` into []string\n");
  // The rule file is read before the output is opened, so a bad rule file leaves no output file.
  EXPECT_FALSE(fs::exists(dir_ / "out.cu"));
}

// Cases in order: RIVO_PATH wins over VELA_PATH; an empty RIVO_PATH falls back to VELA_PATH, whose
// empty match list copies the input unchanged; a rule-file argument beats both, and any argument
// after it is not read; a trailing slash yields "//" yet still finds the file; an empty RIVO_PATH
// alone gives an empty prefix.
TEST_F(Driver, ChoosesTheRuleFileByArgumentThenRivoThenVela) {
  Write("rivo/bin/conf_regex.yaml", std::string(kNumberArgumentRules));
  Write("vela/tools/tidegate/bin/conf_regex.yaml", "match: []\n");
  const std::pair<std::string, std::string> rivo = {"RIVO_PATH", P("rivo")};
  const std::pair<std::string, std::string> vela = {"VELA_PATH", P("vela")};
  struct Case {
    std::vector<std::string> extra_args;
    std::map<std::string, std::string> env;
    std::string out;     // standard output
    std::string output;  // the output file, when written
  } cases[] = {
      {{}, {rivo, vela}, "", "x f(a, b) y, 2\n"},
      {{}, {{"RIVO_PATH", ""}, vela}, "", "x f(a, 1, b) y, 2\n"},
      {{}, {vela}, "", "x f(a, 1, b) y, 2\n"},
      {{P("vela/tools/tidegate/bin/conf_regex.yaml"), "ignored"},
       {rivo},
       "",
       "x f(a, 1, b) y, 2\n"},
      {{}, {{"RIVO_PATH", P("rivo") + "/"}}, "", "x f(a, b) y, 2\n"},
      {{},
       {{"RIVO_PATH", P("nowhere") + "/"}},
       "read json file error: open " + P("nowhere") +
           "//bin/conf_regex.yaml: no such file or directory\n",
       ""},
      {{},
       {{"RIVO_PATH", ""}},
       "read json file error: open /tools/tidegate/bin/conf_regex.yaml: no such file or "
       "directory\n",
       ""},
  };
  for (const Case& c : cases) {
    // Without this, a case that must write nothing could see the file an earlier case wrote.
    fs::remove(dir_ / "out.cu");
    std::vector<std::string> args = {P("in.cu"), P("out.cu")};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    Outcome r = Run(args, c.env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    // An empty expected output stands for no output file at all.
    if (c.output.empty()) {
      EXPECT_FALSE(fs::exists(dir_ / "out.cu"));
    } else {
      EXPECT_EQ(Read("out.cu"), c.output);
    }
  }
}

}  // namespace
}  // namespace regprune
