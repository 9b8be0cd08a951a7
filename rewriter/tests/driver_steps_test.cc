// RunRegprune's steps: which fails first, with which prefix and status (over
// the real file system and one held in memory alike), and, over files held
// in memory, when the output replaces the input rather than being truncated.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver.h"
#include "in_memory_file_system.h"
#include "number_argument_rules.h"
#include "real_file_system.h"
#include "testing/captured_streams.h"
#include "testing/scratch_directory.h"

namespace regprune {
namespace {

const char kInput[] = "x f(a, 1, b) y\n";
const char kOutput[] = "x f(a, b) y\n";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> looked_up;
};

Outcome RunOn(files::FileSystem& files, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}) {
  Outcome outcome;
  const std::vector<std::string_view> views(args.begin(), args.end());
  auto lookup = [&](std::string_view name) -> std::optional<std::string_view> {
    outcome.looked_up.emplace_back(name);
    auto found = env.find(std::string(name));
    if (found == env.end()) return std::nullopt;
    return std::string_view(found->second);
  };
  common::testing::CapturedStreams captured;
  outcome.status = RunRegprune(views, lookup, files, captured.streams());
  outcome.out = std::move(captured.output.bytes);
  outcome.err = std::move(captured.error.bytes);
  return outcome;
}

files::InMemoryFileSystem Tree() {
  files::InMemoryFileSystem files;
  files.AddFile("in.cu", kInput);
  files.AddFile("rules.yaml", std::string(kNumberArgumentRules));
  files.AddFile("bad_expression.yaml", "match:\n  - expstr: 'a('\n");
  files.AddFile("bad_shape.yaml", "match: 3\n");
  files.AddDirectory("adir");
  files.AddDirectory("rivo/bin");
  files.AddFile("rivo/bin/conf_regex.yaml", std::string(kNumberArgumentRules));
  return files;
}

// Where a run's files are: in a scratch directory on the real file system,
// or held in memory. Tests name files; Path gives what a run is passed.
class RunFiles {
 public:
  virtual ~RunFiles() = default;
  virtual files::FileSystem& files() = 0;
  virtual std::string Path(const std::string& name) const = 0;
  virtual void AddFile(const std::string& name, std::string_view bytes) = 0;
  virtual void AddDirectory(const std::string& name) = 0;
  virtual std::optional<std::string> Contents(const std::string& name) const = 0;
};

class RealRunFiles : public RunFiles {
 public:
  files::FileSystem& files() override { return files_; }
  std::string Path(const std::string& name) const override { return scratch_.Path(name); }
  void AddFile(const std::string& name, std::string_view bytes) override {
    scratch_.Write(name, bytes);
  }
  void AddDirectory(const std::string& name) override {
    std::filesystem::create_directories(scratch_.path() / name);
  }
  std::optional<std::string> Contents(const std::string& name) const override {
    if (!std::filesystem::exists(scratch_.path() / name)) return std::nullopt;
    return scratch_.Read(name);
  }

 private:
  common::testing::ScratchDirectory scratch_{"regprune-driver-steps"};
  files::RealFileSystem files_;
};

class MemoryRunFiles : public RunFiles {
 public:
  files::FileSystem& files() override { return files_; }
  std::string Path(const std::string& name) const override { return name; }
  void AddFile(const std::string& name, std::string_view bytes) override {
    files_.AddFile(name, std::string(bytes));
  }
  void AddDirectory(const std::string& name) override { files_.AddDirectory(name); }
  std::optional<std::string> Contents(const std::string& name) const override {
    return files_.Contents(name);
  }

 private:
  files::InMemoryFileSystem files_;
};

using MakeRunFiles = std::unique_ptr<RunFiles> (*)();

class DriverStepsOnBoth : public ::testing::TestWithParam<MakeRunFiles> {};

// `text` with each "{N}" replaced by the Nth of `arguments`.
std::string WithArguments(std::string text, const std::vector<std::string>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string mark = "{" + std::to_string(i) + "}";
    for (size_t at; (at = text.find(mark)) != std::string::npos;) {
      text.replace(at, mark.size(), arguments[i]);
    }
  }
  return text;
}

// Every later step is set up to fail as well, so each row shows the first
// failing step wins; the output is never created, the input never touched,
// and the environment is consulted only once the input has been read.
TEST_P(DriverStepsOnBoth, FirstFailingStepDecidesMessageAndStatus) {
  struct Case {
    std::vector<std::string> args;  // names of files; the run gets their paths
    int status;
    std::string out;  // "{N}" stands for the Nth argument as passed
    std::string err;
    bool environment_read;
  } cases[] = {
      {{"missing.cu", "no/out.cu", "none.yaml"},
       0,
       "read file error: open {0}: no such file or directory\n",
       "",
       false},
      {{"adir", "no/out.cu", "rules.yaml"},
       0,
       "read file error: read {0}: is a directory\n",
       "",
       false},
      {{"in.cu", "no/out.cu", "none.yaml"},
       0,
       "read json file error: open {2}: no such file or directory\n",
       "",
       true},
      {{"in.cu", "out.cu", "adir"},
       0,
       "read json file error: read {2}: is a directory\n",
       "",
       true},
      {{"in.cu", "no/out.cu", "in.cu/rules.yaml"},
       0,
       "read json file error: open {2}: not a directory\n",
       "",
       true},
      {{"in.cu", "no/out.cu", "bad_expression.yaml"},
       2,
       "",
       "regexp: Compile(`a(`): missing ): a(\n",
       true},
      {{"in.cu", "no/out.cu", "rules.yaml"},
       0,
       "write file error: open {1}: no such file or directory\n",
       "",
       true},
      {{"in.cu", "adir", "rules.yaml"},
       0,
       "write file error: open {1}: is a directory\n",
       "",
       true},
      {{"in.cu"}, 2, "", "usage: regprune INPUT OUTPUT [RULES]\n", false},
      {{}, 2, "", "usage: regprune INPUT OUTPUT [RULES]\n", false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<RunFiles> files = GetParam()();
    files->AddFile("in.cu", kInput);
    files->AddFile("rules.yaml", kNumberArgumentRules);
    files->AddFile("bad_expression.yaml", "match:\n  - expstr: 'a('\n");
    files->AddDirectory("adir");
    std::vector<std::string> paths;
    for (const std::string& name : c.args) paths.push_back(files->Path(name));

    Outcome r = RunOn(files->files(), paths);
    const std::string out = WithArguments(c.out, paths);
    EXPECT_EQ(r.status, c.status) << out << c.err;
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(!r.looked_up.empty(), c.environment_read) << out << c.err;
    EXPECT_EQ(files->Contents("out.cu"), std::nullopt) << out << c.err;
    EXPECT_EQ(files->Contents("no/out.cu"), std::nullopt) << out << c.err;
    EXPECT_EQ(files->Contents("in.cu"), kInput) << out << c.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, DriverStepsOnBoth,
    ::testing::Values(
        +[]() -> std::unique_ptr<RunFiles> { return std::make_unique<RealRunFiles>(); },
        +[]() -> std::unique_ptr<RunFiles> { return std::make_unique<MemoryRunFiles>(); }),
    [](const ::testing::TestParamInfo<MakeRunFiles>& info) {
      return info.index == 0 ? std::string("Real") : std::string("InMemory");
    });

TEST(DriverSteps, RuleFileThatDoesNotDecodeIsAReadJsonFileError) {
  files::InMemoryFileSystem files = Tree();
  Outcome r = RunOn(files, {"in.cu", "out.cu", "bad_shape.yaml"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("read json file error: yaml: ")) << r.out;
  EXPECT_EQ(files.Contents("out.cu"), std::nullopt);
  EXPECT_EQ(files.WrittenPaths(), std::vector<std::string>{});
}

// The input is read before the environment is consulted; the rule file is
// chosen only when no argument names it.
TEST(DriverSteps, EnvironmentIsReadAfterTheInputAndChoosesTheRuleFile) {
  files::InMemoryFileSystem files = Tree();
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
  files::InMemoryFileSystem files = Tree();
  files.AddFile("old.cu", "old contents\n");
  const std::optional<files::FileIdentity> input = files.Identify("in.cu");
  const std::optional<files::FileIdentity> old = files.Identify("old.cu");

  EXPECT_EQ(RunOn(files, {"in.cu", "old.cu", "rules.yaml"}).out, "");
  EXPECT_EQ(files.Contents("old.cu"), kOutput);
  EXPECT_EQ(files.Identify("old.cu"), old);

  EXPECT_EQ(RunOn(files, {"in.cu", "in.cu", "rules.yaml"}).out, "");
  EXPECT_EQ(files.Contents("in.cu"), kOutput);
  EXPECT_NE(files.Identify("in.cu"), input);
}

}  // namespace
}  // namespace regprune
