// RunRegprune over files held in memory: which step fails first, with which
// prefix and status, and when the output replaces the input rather than
// being truncated.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver.h"
#include "in_memory_file_system.h"
#include "testing/captured_streams.h"

namespace regprune {
namespace {

const char kInput[] = "x f(a, 1, b) y\n";
const char kOutput[] = "x f(a, b) y\n";
const char kRules[] = "match:\n  - expstr: 'f\\([^)]*\\)'\n    group_remove: ['(,\\s*\\d+)']\n";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> looked_up;
};

Outcome RunOn(InMemoryFileSystem& files, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env = {}) {
  Outcome outcome;
  const std::vector<std::string_view> views(args.begin(), args.end());
  auto lookup = [&](std::string_view name) -> std::optional<std::string_view> {
    outcome.looked_up.emplace_back(name);
    auto found = env.find(std::string(name));
    if (found == env.end()) return std::nullopt;
    return std::string_view(found->second);
  };
  regprune_portico::testing::CapturedStreams captured;
  outcome.status = RunRegprune(views, lookup, files, captured.streams());
  outcome.out = std::move(captured.output.bytes);
  outcome.err = std::move(captured.error.bytes);
  return outcome;
}

InMemoryFileSystem Tree() {
  InMemoryFileSystem files;
  files.AddFile("in.cu", kInput);
  files.AddFile("rules.yaml", kRules);
  files.AddFile("bad_expression.yaml", "match:\n  - expstr: 'a('\n");
  files.AddFile("bad_shape.yaml", "match: 3\n");
  files.AddDirectory("adir");
  files.AddDirectory("rivo/bin");
  files.AddFile("rivo/bin/conf_regex.yaml", kRules);
  return files;
}

// Every later step is set up to fail as well, so each row shows the first
// failing step wins; the output is never created.
TEST(DriverSteps, FirstFailingStepDecidesMessageAndStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"missing.cu", "no/out.cu", "none.yaml"},
       0,
       "read file error: open missing.cu: no such file or directory\n",
       ""},
      {{"adir", "no/out.cu", "none.yaml"}, 0, "read file error: read adir: is a directory\n", ""},
      {{"in.cu", "no/out.cu", "none.yaml"},
       0,
       "read json file error: open none.yaml: no such file or directory\n",
       ""},
      {{"in.cu", "no/out.cu", "in.cu/rules.yaml"},
       0,
       "read json file error: open in.cu/rules.yaml: not a directory\n",
       ""},
      {{"in.cu", "no/out.cu", "bad_expression.yaml"}, 2, "", "regexp: Compile(`a(`): missing ): a(\n"},
      {{"in.cu", "no/out.cu", "rules.yaml"},
       0,
       "write file error: open no/out.cu: no such file or directory\n",
       ""},
      {{"in.cu", "adir", "rules.yaml"}, 0, "write file error: open adir: is a directory\n", ""},
      {{"in.cu"}, 2, "", "usage: regprune INPUT OUTPUT [RULES]\n"},
  };
  for (const Case& c : cases) {
    InMemoryFileSystem files = Tree();
    Outcome r = RunOn(files, c.args);
    EXPECT_EQ(r.status, c.status) << c.out << c.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(files.Contents("no/out.cu"), std::nullopt);
    EXPECT_EQ(files.Contents("in.cu"), kInput);
  }
}

TEST(DriverSteps, RuleFileThatDoesNotDecodeIsAReadJsonFileError) {
  InMemoryFileSystem files = Tree();
  Outcome r = RunOn(files, {"in.cu", "out.cu", "bad_shape.yaml"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("read json file error: yaml: ")) << r.out;
  EXPECT_EQ(files.Contents("out.cu"), std::nullopt);
}

// The input is read before the environment is consulted; the rule file is
// chosen only when no argument names it.
TEST(DriverSteps, EnvironmentIsReadAfterTheInputAndChoosesTheRuleFile) {
  InMemoryFileSystem files = Tree();
  EXPECT_TRUE(RunOn(files, {"missing.cu", "out.cu"}, {{"RIVO_PATH", "rivo"}}).looked_up.empty());

  Outcome r = RunOn(files, {"in.cu", "out.cu"}, {{"RIVO_PATH", "rivo"}});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.looked_up, (std::vector<std::string>{"VELA_PATH", "RIVO_PATH"}));
  EXPECT_EQ(files.Contents("out.cu"), kOutput);

  r = RunOn(files, {"in.cu", "out.cu"}, {{"VELA_PATH", "vela"}});
  EXPECT_EQ(r.out,
            "read json file error: open vela/tools/tidegate/bin/conf_regex.yaml: no such file or "
            "directory\n");
}

// Writing over the input replaces it by a new file; another output is the
// same file, truncated and written.
TEST(DriverSteps, OutputReplacesTheInputOnlyWhenItIsTheInput) {
  InMemoryFileSystem files = Tree();
  files.AddFile("old.cu", "old contents\n");
  const std::optional<FileIdentity> input = files.Identify("in.cu");
  const std::optional<FileIdentity> old = files.Identify("old.cu");

  EXPECT_EQ(RunOn(files, {"in.cu", "old.cu", "rules.yaml"}).out, "");
  EXPECT_EQ(files.Contents("old.cu"), kOutput);
  EXPECT_EQ(files.Identify("old.cu"), old);

  EXPECT_EQ(RunOn(files, {"in.cu", "in.cu", "rules.yaml"}).out, "");
  EXPECT_EQ(files.Contents("in.cu"), kOutput);
  EXPECT_NE(files.Identify("in.cu"), input);
}

}  // namespace
}  // namespace regprune
