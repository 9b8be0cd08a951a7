// regprune-check at the edges of a tree: a directory swapped for a link
// while the run goes on, FIFOs, pipes and /dev/stdin, and a name with a
// space through patch and git apply.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "real_file_system.h"
#include "run_check.h"
#include "testing/captured_streams.h"
#include "testing/run_program.h"
#include "testing/scratch_directory.h"

namespace regprune::check {
namespace {

namespace fs = std::filesystem;

constexpr char kRules[] =
    "match:\n"
    "  - expstr: '<<<[^>]*>>>'\n"
    "    group_remove: ['(,\\s*0)>>>']\n";
constexpr char kLaunch[] = "k<<<1, 1, 0>>>();\n";
constexpr char kPorted[] = "k<<<1, 1>>>();\n";

// The real file system, with a step of the test's own run just before a
// file is read or replaced, as a racing user would act then.
class RacedFileSystem : public files::RealFileSystem {
 public:
  using Step = std::function<void(const std::string& path)>;
  Step before_read = [](const std::string&) {};
  Step before_replace = [](const std::string&) {};

  files::Result<files::FileContents> ReadFile(const std::string& path) override {
    before_read(path);
    return RealFileSystem::ReadFile(path);
  }
  files::Result<files::FileContents> ReadFileBelow(const files::PathBelow& below,
                                                   const std::string& path) override {
    before_read(path);
    return RealFileSystem::ReadFileBelow(below, path);
  }
  files::Result<files::Done> ReplaceFileContents(const std::string& path,
                                                 std::string_view bytes) override {
    before_replace(path);
    return RealFileSystem::ReplaceFileContents(path, bytes);
  }
  files::Result<files::Done> ReplaceFileContentsBelow(const files::PathBelow& below,
                                                      const std::string& path,
                                                      std::string_view bytes) override {
    before_replace(path);
    return RealFileSystem::ReplaceFileContentsBelow(below, path, bytes);
  }
  files::Result<files::DirectoryListing> ReadDirectoryBelow(const files::PathBelow& below,
                                                            const std::string& path) override {
    before_list(path);
    return RealFileSystem::ReadDirectoryBelow(below, path);
  }
  Step before_list = [](const std::string&) {};
};

class CheckEdges : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.Write("rules.yaml", kRules);
    scratch_.Write("tree/a.cu", kLaunch);
    scratch_.Write("tree/b/x.cu", kLaunch);
    scratch_.Write("outside/x.cu", kLaunch);
  }
  std::string P(const std::string& name) const { return scratch_.Path(name); }

  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };
  Outcome Run(files::FileSystem& files, std::vector<std::string> arguments) {
    common::testing::CapturedStreams captured;
    auto environment = [](std::string_view) -> std::optional<std::string_view> {
      return std::nullopt;
    };
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    const int status = RunRegpruneCheck(views, environment, files, captured.streams(), nullptr);
    return {status, captured.output.bytes, captured.error.bytes};
  }

  // Runs `shell` in the fixture's directory, $program being regprune-check,
  // $regprune regprune and $portico portico-check.
  common::testing::ProgramRun Shell(const std::string& shell) {
    common::testing::ProgramOptions options;
    options.environment = common::testing::EnvironmentWith(
        {std::string("program=") + REGPRUNE_CHECK_BINARY,
         std::string("regprune=") + REGPRUNE_BINARY, "RIVO_PATH=", "VELA_PATH="});
    options.directory = scratch_.path();
    return common::testing::RunProgram({"bash", "-c", shell}, options);
  }

  common::testing::ScratchDirectory scratch_{"regprune-check-edges"};
};

TEST_F(CheckEdges, ADirectorySwappedForALinkMidRunLeadsNowhereOutsideTheTree) {
  // The swap comes at each point a racing user could hit: before the walk
  // reads the directory, which it then refuses; before the file in it is
  // read, and between its read and its replacement, when the walk holds the
  // directory open and the file is read and replaced where it was found.
  enum class When { kBeforeTheList, kBeforeTheRead, kBeforeTheWrite };
  struct Case {
    const char* when_name;
    When when;
    const char* refused;  // the error's start; nothing where x.cu is ported aside
  };
  const Case cases[] = {
      {"before the list", When::kBeforeTheList, "b: error: "},
      {"before the read", When::kBeforeTheRead, nullptr},
      {"before the write", When::kBeforeTheWrite, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when_name);
    fs::remove_all(P("tree"));
    fs::remove_all(P("tree-b-aside"));
    SetUp();
    RacedFileSystem files;
    bool swapped = false;
    const auto swap = [&](const std::string& path) {
      if (swapped || !path.ends_with(c.when == When::kBeforeTheList ? "/b" : "x.cu")) return;
      fs::rename(P("tree/b"), P("tree-b-aside"));
      fs::create_directory_symlink("../outside", P("tree/b"));
      swapped = true;
    };
    (c.when == When::kBeforeTheList   ? files.before_list
     : c.when == When::kBeforeTheRead ? files.before_read
                                      : files.before_replace) = swap;
    const Outcome run = Run(files, {"--write", "-j", "1", P("rules.yaml"), P("tree")});
    ASSERT_TRUE(swapped);
    EXPECT_EQ(run.status, c.refused ? 1 : 0) << run.out << run.err;
    if (c.refused) {
      EXPECT_NE(run.out.find(c.refused), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("a symbolic link below the path named, which is not followed"),
                std::string::npos)
          << run.out;
      EXPECT_EQ(scratch_.Read("tree-b-aside/x.cu"), kLaunch);
    } else {
      EXPECT_EQ(scratch_.Read("tree-b-aside/x.cu"), kPorted) << run.out;
    }
    EXPECT_EQ(scratch_.Read("outside/x.cu"), kLaunch);
    EXPECT_EQ(scratch_.Read("tree/a.cu"), kPorted);
  }
}

TEST_F(CheckEdges, AFifoIsCheckedButNeverReplaced) {
  ASSERT_EQ(::mkfifo(P("f.cu").c_str(), 0644), 0);
  // No writer: read as empty, not waited for. A writer: its bytes checked.
  auto run = Shell("timeout 20 \"$program\" rules.yaml f.cu");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("0 of 1 files would change"), std::string::npos) << run.out;
  // The writer gives up where the check has come and gone before it.
  run = Shell("(timeout 5 sh -c \"printf '%s' '" + std::string(kLaunch) +
              "' > f.cu\" &); timeout 20 \"$program\" --write rules.yaml f.cu");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find("f.cu: error: write file error: open f.cu: not a regular file\n"),
            std::string::npos)
      << run.out;
  struct stat info;
  ASSERT_EQ(::lstat(P("f.cu").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";

  // One the walk meets is passed over with a note, never waited on.
  ASSERT_EQ(::mkfifo(P("tree/b/f.cu").c_str(), 0644), 0);
  run = Shell("timeout 20 \"$program\" --write rules.yaml tree");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("tree/b/f.cu: note: passed over: not a regular file\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(", 2 written, 0 failed\n"), std::string::npos) << run.out;
}

TEST_F(CheckEdges, StandardInputAndProcessSubstitutionAreReadAsCatReadsThem) {
  scratch_.Write("a.cu", kLaunch);
  struct Case {
    const char* shell;
    const char* expected;  // in standard output
  };
  const Case cases[] = {
      {"cat a.cu | \"$program\" rules.yaml /dev/stdin", "/dev/stdin:1:9: rule 1 cuts \", 0\"\n"},
      {"\"$program\" rules.yaml <(cat a.cu)", ":1:9: rule 1 cuts \", 0\"\n"},
      // A link to a file goes by the file's own path, as any named link does.
      {"\"$program\" rules.yaml /dev/fd/3 3< a.cu", "/a.cu:1:9: rule 1 cuts \", 0\"\n"},
      {"cat a.cu | \"$regprune\" /dev/stdin /dev/stdout rules.yaml | cat", kPorted},
      {"\"$regprune\" <(cat a.cu) /dev/stdout rules.yaml | cat", kPorted},
  };
  for (const Case& c : cases) {
    const auto run = Shell(c.shell);
    EXPECT_EQ(run.status, 0) << c.shell << "\n" << run.err;
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.shell << "\n" << run.out;
  }
  // A pipe is read whole, past its buffer's size.
  std::string large;
  while (large.size() < (1 << 20)) large += kLaunch;
  scratch_.Write("large.cu", large);
  const auto run =
      Shell("cat large.cu | \"$regprune\" /dev/stdin /dev/stdout rules.yaml | wc -c");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::size_t launches = large.size() / std::string_view(kLaunch).size();
  EXPECT_EQ(std::stoul(run.out), launches * std::string_view(kPorted).size());
}

TEST_F(CheckEdges, PatchAndGitApplyTakeTheDiffOfANameWithASpace) {
  if (Shell("git --version && patch --version").status != 0) {
    GTEST_SKIP() << "git and patch are needed to apply the diff";
  }
  for (const char* copy : {"patched", "applied"}) {
    scratch_.Write(std::string(copy) + "/with space.cu", kLaunch);
    scratch_.Write(std::string(copy) + "/sub dir/two  spaces.cu", kLaunch);
  }
  auto run = Shell("cd patched && \"$program\" --diff ../rules.yaml . > ../change.diff");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(scratch_.Read("change.diff").find("--- a/with space.cu\t\n+++ b/with space.cu\t\n"),
            std::string::npos)
      << scratch_.Read("change.diff");
  run = Shell("cd patched && patch -p1 < ../change.diff");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  run = Shell("cd applied && git apply ../change.diff");
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* copy : {"patched", "applied"}) {
    EXPECT_EQ(scratch_.Read(std::string(copy) + "/with space.cu"), kPorted) << copy;
    EXPECT_EQ(scratch_.Read(std::string(copy) + "/sub dir/two  spaces.cu"), kPorted) << copy;
  }
}

}  // namespace
}  // namespace regprune::check
