// regprune-check on many threads says and writes exactly what it does on one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using common::testing::ProgramRun;
constexpr auto& Read = common::testing::ReadFileBytes;

// Two rules that cut in some files, and in `mixed` a third whose removal
// expression does not compile: the files it selects in fail, the others not.
constexpr char kRules[] =
    "match:\n"
    "  - expstr: '<<<[^>]*>>>'\n"
    "    group_remove: ['(,\\s*0)>>>']\n"
    "  - expstr: '\\b__restrict__\\b\\s*'\n"
    "    group_remove: ['(__restrict__\\s*)']\n";
constexpr char kBadRemoval[] =
    "  - expstr: 'legacyCall\\('\n"
    "    group_remove: ['(unclosed']\n";

class CheckJobs : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.Write("rules.yaml", kRules);
    scratch_.Write("mixed.yaml", std::string(kRules) + kBadRemoval);
    // Enough files of different kinds that eight threads finish them out of
    // order.
    for (int d = 0; d < 6; ++d) {
      for (int f = 0; f < 12; ++f) {
        const std::string name = "tree/d" + std::to_string(d) + "/f" + std::to_string(f);
        std::string text = "// file " + std::to_string(d * 12 + f) + "\n";
        for (int line = 0; line < (f * 37 + d * 11) % 90; ++line) text += "int x" + std::to_string(line) + ";\n";
        if (f % 3 == 0) text += "k<<<g, b, 0>>>(x);\n";
        if (f % 4 == 1) text += "void h(float* __restrict__ p);\n";
        if (f % 5 == 2) text += "legacyCall(1);\n";
        if (f % 7 == 3) text += std::string("k<<<g, b, 0>>>(\0);\n", 19);
        scratch_.Write(name + (f % 2 ? ".cu" : ".h"), text);
      }
    }
    // One file under two names: checked and written once.
    fs::create_hard_link(dir_ / "tree/d1/f0.h", dir_ / "tree/d4/twin.cu");
  }

  ProgramRun Check(const std::string& arguments, const fs::path& directory) {
    common::testing::ProgramOptions options;
    options.directory = directory;
    options.environment = common::testing::EnvironmentWith({"RIVO_PATH=", "VELA_PATH="});
    return common::testing::RunProgram(
        {"sh", "-c", std::string("\"") + REGPRUNE_CHECK_BINARY + "\" " + arguments}, options);
  }

  // Every file under `root` with its bytes, and which names share an inode.
  static std::map<std::string, std::string> TreeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    std::map<ino_t, std::string> first_name;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = fs::relative(entry.path(), root).string();
      struct stat info;
      EXPECT_EQ(::stat(entry.path().c_str(), &info), 0);
      auto [first, added] = first_name.try_emplace(info.st_ino, name);
      tree[name] = added ? Read(entry.path()) : "same file as " + first->second;
    }
    return tree;
  }

  common::testing::ScratchDirectory scratch_{"regprune-check-jobs"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(CheckJobs, ReportDiffAndJsonAreTheSameOnOneThreadAndOnEight) {
  // A missing file named and a file named twice, among the walked ones.
  const std::string paths = " tree tree/d2/f3.cu missing.cu tree/d0/f0.h";
  for (const char* rules : {"rules.yaml", "mixed.yaml"}) {
    for (const char* form : {"", "--diff --color=always", "--json"}) {
      const std::string arguments = std::string(form) + " " + rules + paths;
      const ProgramRun one = Check("-j 1 " + arguments, dir_);
      const ProgramRun eight = Check("--jobs=8 " + arguments, dir_);
      EXPECT_EQ(one.status, 1) << arguments;
      EXPECT_EQ(eight.status, one.status) << arguments;
      EXPECT_EQ(eight.out, one.out) << arguments;
      EXPECT_EQ(eight.err, one.err) << arguments;
      EXPECT_NE(one.out + one.err, "") << arguments;
    }
  }
  // The per-file compile error is that file's: others are still checked.
  const ProgramRun mixed = Check("-j8 mixed.yaml tree", dir_);
  EXPECT_NE(mixed.out.find("tree/d0/f2.h: error: regexp: Compile(`(unclosed`)"), std::string::npos)
      << mixed.out;
  EXPECT_NE(mixed.out.find("tree/d0/f0.h:2:"), std::string::npos) << mixed.out;
}

TEST_F(CheckJobs, WriteLeavesTheSameTreeOnOneThreadAndOnEightAndNoTemporaryFile) {
  for (const char* copy : {"one", "eight"}) {
    fs::create_directories(dir_ / copy);
    fs::copy(dir_ / "tree", dir_ / copy / "tree", fs::copy_options::recursive);
    fs::remove(dir_ / copy / "tree/d4/twin.cu");
    fs::create_hard_link(dir_ / copy / "tree/d1/f0.h", dir_ / copy / "tree/d4/twin.cu");
  }
  const ProgramRun one = Check("-j1 --write ../rules.yaml tree tree/d0/f0.h", dir_ / "one");
  const ProgramRun eight = Check("-j8 --write ../rules.yaml tree tree/d0/f0.h", dir_ / "eight");
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(eight.status, one.status);
  EXPECT_EQ(eight.out, one.out);
  EXPECT_EQ(eight.err, one.err);
  const auto written = TreeOf(dir_ / "one");
  EXPECT_EQ(TreeOf(dir_ / "eight"), written);
  EXPECT_NE(written, TreeOf(dir_ / "tree"));
  // Each name of a hard link is ported, as regprune run on each leaves it.
  EXPECT_EQ(written.at("tree/d1/f0.h"), written.at("tree/d4/twin.cu"));
  EXPECT_EQ(written.size(), TreeOf(dir_ / "tree").size()) << "a temporary file was left";
}

// Under a limit on the address space too low for the threads asked, or on
// open files, a run takes the threads that can be had: never an abort, and
// either what one thread writes or, with too little memory for anything,
// the out-of-memory line and exit 2 with nothing written.
TEST_F(CheckJobs, LimitsOnMemoryAndOpenFilesCostThreadsNotTheRun) {
  if (auto why_not = common::testing::WhyAddressSpaceLimitsDoNotApply()) GTEST_SKIP() << *why_not;
  fs::create_directories(dir_ / "one");
  fs::copy(dir_ / "tree", dir_ / "one/tree", fs::copy_options::recursive);
  const ProgramRun reference = Check("-j1 --write ../rules.yaml tree", dir_ / "one");
  ASSERT_EQ(reference.status, 0) << reference.err;
  const auto written = TreeOf(dir_ / "one");
  for (const char* limit : {"ulimit -v 16000", "ulimit -v 40000", "ulimit -v 70000",
                            "ulimit -v 150000", "ulimit -n 20", "ulimit -n 12"}) {
    SCOPED_TRACE(limit);
    fs::remove_all(dir_ / "limited");
    fs::create_directories(dir_ / "limited");
    fs::copy(dir_ / "tree", dir_ / "limited/tree", fs::copy_options::recursive);
    common::testing::ProgramOptions options;
    options.directory = dir_ / "limited";
    options.environment = common::testing::EnvironmentWith({"RIVO_PATH=", "VELA_PATH="});
    const ProgramRun run =
        common::testing::RunProgram({"sh", "-c",
                                     std::string(limit) + " && exec \"" + REGPRUNE_CHECK_BINARY +
                                         "\" -j 64 --write ../rules.yaml tree"},
                                    options);
    if (run.status == 2) {
      EXPECT_EQ(run.err, "regprune-check: cannot allocate memory\n");
      EXPECT_EQ(TreeOf(dir_ / "limited/tree"), TreeOf(dir_ / "tree"));
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, reference.out);
    EXPECT_EQ(TreeOf(dir_ / "limited"), written);
  }
}

// The names a run leaves in `directory` that are temporary files.
std::vector<std::string> TemporaryFilesIn(const fs::path& directory) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".regprune-") != std::string::npos) found.push_back(name);
  }
  return found;
}

TEST_F(CheckJobs, AnInterruptAmidWritesOnManyThreadsLeavesEachFileOldOrNewAndNoTemporaryFile) {
  std::string line = "k<<<g, b, 0>>>(x);\n", cut_line = "k<<<g, b>>>(x);\n";
  std::string original, rewritten;
  for (int i = 0; i < (4 << 20) / static_cast<int>(line.size()); ++i) {
    original += line;
    rewritten += cut_line;
  }
  const fs::path big = dir_ / "big";
  for (int signal_number : {SIGINT, SIGTERM}) {
    ProgramRun run;
    // A run that ended before the signal proves nothing: try again.
    for (int attempt = 0; attempt < 5 && run.status != 128 + signal_number; ++attempt) {
      fs::remove_all(big);
      fs::create_directory(big);
      for (int f = 0; f < 8; ++f) scratch_.Write("big/f" + std::to_string(f) + ".cu", original);
      const int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, big.c_str(), IN_CREATE), 0);
      common::testing::ProgramOptions options;
      options.directory = dir_;
      // A test run in the background inherits SIGINT ignored, which the
      // program rightly keeps.
      options.before_exec = [] {
        for (int signal_number : {SIGINT, SIGTERM}) signal(signal_number, SIG_DFL);
      };
      auto child = common::testing::StartProgram(
          {REGPRUNE_CHECK_BINARY, "-j8", "--write", "rules.yaml", "big"}, options);
      // Signalled once two temporary files have appeared: two threads were
      // writing at once.
      std::set<std::string> temporaries;
      alignas(struct inotify_event) char events[4096];
      while (temporaries.size() < 2) {
        const ssize_t n = read(watch, events, sizeof events);
        ASSERT_GT(n, 0);
        for (char* at = events; at < events + n;) {
          auto* event = reinterpret_cast<struct inotify_event*>(at);
          if (event->len > 0 && std::strstr(event->name, ".regprune-")) temporaries.insert(event->name);
          at += sizeof(struct inotify_event) + event->len;
        }
      }
      kill(child.pid, signal_number);
      close(watch);
      run = common::testing::Finish(child);
      EXPECT_EQ(TemporaryFilesIn(big), std::vector<std::string>{}) << strsignal(signal_number);
      for (int f = 0; f < 8; ++f) {
        const std::string text = Read(big / ("f" + std::to_string(f) + ".cu"));
        EXPECT_TRUE(text == original || text == rewritten) << f << " " << strsignal(signal_number);
      }
    }
    EXPECT_EQ(run.status, 128 + signal_number) << strsignal(signal_number);
  }
}

TEST_F(CheckJobs, JobsAreAWholeNumberFromOne) {
  for (const char* bad : {"-j 0", "--jobs=x", "-j", "--jobs=-3"}) {
    const ProgramRun run = Check(std::string(bad) + " rules.yaml tree", dir_);
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.err.find("jobs"), std::string::npos) << bad << ": " << run.err;
  }
}

}  // namespace
