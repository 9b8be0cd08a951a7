// regprune-check over a tree, as a porting engineer runs it: check, diff,
// write, and the gate that says nothing is left to port.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/run_program.h"
#include "testing/scratch_directory.h"
#include "text_escaping.h"

namespace {

namespace fs = std::filesystem;

constexpr char kRules[] =
    "match:\n"
    "  - expstr: '<<<[^>]*>>>'\n"
    "    group_remove: ['(,\\s*0)>>>']\n";

using ShellRun = common::testing::ProgramRun;
constexpr auto& Read = common::testing::ReadFileBytes;

class CheckTree : public testing::Test {
 protected:
  void SetUp() override {
    Write("rules.yaml", kRules);
    // A tree as a repository holds it (a git work tree whose ignore rules
    // leave nothing out; without git, its .git alone).
    fs::create_directories(dir_ / "tree");
    (void)Shell("git init -q tree");
    Write("tree/.git/hooks/k.cu", "k<<<1, 1, 0>>>();\n");
    Write("tree/.hidden.cu", "k<<<1, 1, 0>>>();\n");
    Write("tree/src/a.cu", "// a\nvoid f() {\n  k<<<g, b, 0>>>(x);\n}\n");
    Write("tree/src/b.h", "#pragma once\nvoid g();\n");
    Write("tree/src/notes.txt", "k<<<g, b, 0>>>(x);\n");
    Write("tree/src/z/last.cuh", "k<<<g, b,0>>>(x);");
    Write("tree/bin.cu", std::string("k<<<g, b, 0>>>(x);\0\n", 20));
    fs::create_directory_symlink("src", dir_ / "tree/link");
    fs::create_symlink("src/a.cu", dir_ / "tree/alias.cu");
  }
  void Write(const std::string& name, const std::string& bytes) { scratch_.Write(name, bytes); }

  // Runs `shell` in the fixture's directory; `program` stands for
  // regprune-check, `regprune` for regprune.
  ShellRun Shell(const std::string& shell) {
    common::testing::ProgramOptions options;
    options.environment = common::testing::EnvironmentWith(
        {std::string("program=") + REGPRUNE_CHECK_BINARY, std::string("regprune=") + REGPRUNE_BINARY,
         "RIVO_PATH=", "VELA_PATH="});
    options.directory = dir_;
    return common::testing::RunProgram({"sh", "-c", shell}, options);
  }

  // What a loop of one regprune per file makes of `files`, in a copy.
  void RegpruneEach(const std::vector<std::string>& files) {
    fs::copy(dir_ / "tree", dir_ / "expected",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const std::string& file : files) {
      const std::string path = "expected/" + file;
      ASSERT_EQ(Shell("\"$regprune\" " + path + " " + path + " rules.yaml").status, 0);
    }
  }

  common::testing::ScratchDirectory scratch_{"regprune-check-tree"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(CheckTree, WalksSourceFilesInOrderPassingOverHiddenEntriesAndLinks) {
  ShellRun run = Shell("\"$program\" --json rules.yaml tree tree/src/notes.txt");
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> paths;
  for (std::size_t at = 0; (at = run.out.find("{\"path\": \"", at)) != std::string::npos;) {
    at += 10;
    paths.push_back(run.out.substr(at, run.out.find('"', at) - at));
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"tree/bin.cu", "tree/src/a.cu", "tree/src/b.h",
                                             "tree/src/z/last.cuh", "tree/src/notes.txt"}));
  EXPECT_NE(run.out.find("\"total\": {\"files\": 5, \"changed\": 4, \"cuts\": 4, \"bytes\": 11, "
                         "\"failed\": 0, \"written\": null}"),
            std::string::npos)
      << run.out;

  run = Shell("cd tree && \"$program\" --suffixes=h,txt ../rules.yaml .");
  EXPECT_EQ(run.out,
            "rule file: ../rules.yaml\n"
            "src/notes.txt:1:9: rule 1 cuts \", 0\"\n"
            "rule 1 (line 2): 1 spans selected, 1 cuts, 3 bytes removed\n"
            "1 of 2 files would change, 1 cuts, 3 bytes removed\n");
}

TEST_F(CheckTree, TakesNulSeparatedPathsFromStandardInput) {
  ShellRun run = Shell(
      "printf \"tree/src/a.cu\\0tree/src\\0\\0tree/bin.cu\" | "
      "\"$program\" rules.yaml --files0-from=-");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "rule file: rules.yaml\n"
            "tree/src/a.cu:3:11: rule 1 cuts \", 0\"\n"
            "tree/src/z/last.cuh:1:9: rule 1 cuts \",0\"\n"
            ": error: invalid zero-length file name\n"
            "tree/bin.cu:1:9: rule 1 cuts \", 0\"\n"
            "rule 1 (line 2): 3 spans selected, 3 cuts, 8 bytes removed\n"
            "3 of 5 files would change, 3 cuts, 8 bytes removed, 1 failed\n")
      << "a file met twice is checked once";
}

TEST_F(CheckTree, GitApplyOfTheDiffMakesWhatRegpruneWrites) {
  ASSERT_EQ(Shell("git --version").status, 0) << "git is needed";
  ShellRun run = Shell("\"$program\" --diff rules.yaml tree");
  EXPECT_EQ(run.status, 0) << run.err;
  // The deflated bytes are zlib's to choose; git apply reads them below.
  const std::string binary_header =
      "diff --git a/tree/bin.cu b/tree/bin.cu\n"
      "index 1c52188f52312fb80352c07d637df916e4222259..92a01f6a330452b9d68b9d8b71b1e3cb3d1e024b "
      "100644\n"
      "GIT binary patch\n"
      "literal 17\n";
  EXPECT_EQ(run.out.substr(0, binary_header.size()), binary_header);
  EXPECT_EQ(run.out.substr(run.out.find("diff --git a/tree/src/a.cu")),
            "diff --git a/tree/src/a.cu b/tree/src/a.cu\n"
            "index e2cd8d3..39de4b1\n"
            "--- a/tree/src/a.cu\n"
            "+++ b/tree/src/a.cu\n"
            "@@ -1,4 +1,4 @@\n"
            " // a\n"
            " void f() {\n"
            "-  k<<<g, b, 0>>>(x);\n"
            "+  k<<<g, b>>>(x);\n"
            " }\n"
            "diff --git a/tree/src/z/last.cuh b/tree/src/z/last.cuh\n"
            "index 9ea557a..6c89d9b\n"
            "--- a/tree/src/z/last.cuh\n"
            "+++ b/tree/src/z/last.cuh\n"
            "@@ -1 +1 @@\n"
            "-k<<<g, b,0>>>(x);\n"
            "\\ No newline at end of file\n"
            "+k<<<g, b>>>(x);\n"
            "\\ No newline at end of file\n");
  EXPECT_EQ(run.err,
            "rule file: rules.yaml\n"
            "rule 1 (line 2): 3 spans selected, 3 cuts, 8 bytes removed\n"
            "3 of 4 files would change, 3 cuts, 8 bytes removed\n");
  EXPECT_EQ(run.out.find('\033'), std::string::npos) << "no colour in a pipe";
  const std::string diff = run.out;

  run = Shell("\"$program\" --diff --color=always rules.yaml tree/src/a.cu");
  EXPECT_NE(run.out.find("\033[36m@@ -1,4 +1,4 @@\033[m\n"), std::string::npos) << run.out;
  run = Shell("NO_COLOR=1 \"$program\" --diff --color=auto rules.yaml tree/src/a.cu");
  EXPECT_EQ(run.out.find('\033'), std::string::npos);

  Write("change.diff", diff);
  RegpruneEach({"bin.cu", "src/a.cu", "src/z/last.cuh"});
  const ShellRun apply = Shell("git apply change.diff");
  ASSERT_EQ(apply.status, 0) << apply.err;
  for (const char* file : {"bin.cu", "src/a.cu", "src/b.h", "src/z/last.cuh"}) {
    EXPECT_EQ(Read(dir_ / "tree" / file), Read(dir_ / "expected" / file)) << file;
  }
  EXPECT_NE(Read(dir_ / "tree/src/a.cu"), "// a\nvoid f() {\n  k<<<g, b, 0>>>(x);\n}\n");
}

TEST_F(CheckTree, WriteRewritesWhatWouldChangeAndGoesOnPastAFailure) {
  // A file past the size limit cannot be written; the others are.
  std::string large = "k<<<g, b, 0>>>(x);\n";
  while (large.size() < 64 * 1024) large += "int filler;\n";
  Write("tree/src/large.cu", large);
  RegpruneEach({"bin.cu", "src/a.cu", "src/z/last.cuh"});
  const auto unchanged_time = fs::last_write_time(dir_ / "tree/src/b.h") - std::chrono::hours(1);
  fs::last_write_time(dir_ / "tree/src/b.h", unchanged_time);
  ::chmod((dir_ / "tree/src/a.cu").c_str(), 0640);

  ShellRun run = Shell("trap \"\" XFSZ; ulimit -f 32; exec \"$program\" --write rules.yaml tree");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("tree/src/large.cu: error: write file error: "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("4 of 5 files would change, 4 cuts, 11 bytes removed, 3 written, "
                         "1 failed\n"),
            std::string::npos)
      << run.out;
  for (const char* file : {"bin.cu", "src/a.cu", "src/z/last.cuh"}) {
    EXPECT_EQ(Read(dir_ / "tree" / file), Read(dir_ / "expected" / file)) << file;
  }
  EXPECT_EQ(Read(dir_ / "tree/src/large.cu"), large) << "a failed write loses nothing";
  EXPECT_EQ(fs::last_write_time(dir_ / "tree/src/b.h"), unchanged_time);
  EXPECT_EQ(fs::status(dir_ / "tree/src/a.cu").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_ / "tree/src")) {
    left.push_back(entry.path().filename());
  }
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<std::string>{"a.cu", "b.h", "large.cu", "notes.txt", "z"}));

  // Nothing is left to port but the file that failed.
  run = Shell("\"$program\" --exit-code rules.yaml tree/src/a.cu tree/src/b.h");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Shell("\"$program\" --exit-code rules.yaml tree").status, 1);
  EXPECT_EQ(Shell("\"$program\" --exit-code rules.yaml tree missing.cu").status, 2);
}

TEST_F(CheckTree, WriteThroughANamedLinkKeepsTheLink) {
  RegpruneEach({"src/a.cu"});
  ShellRun run = Shell("\"$program\" --write rules.yaml tree/alias.cu tree/src/a.cu");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("1 of 1 files would change, 1 cuts, 3 bytes removed, 1 written, 0 failed"),
            std::string::npos)
      << "the link and its target are one file: " << run.out;
  EXPECT_TRUE(fs::is_symlink(dir_ / "tree/alias.cu"));
  EXPECT_EQ(Read(dir_ / "tree/src/a.cu"), Read(dir_ / "expected/src/a.cu"));

  // The change is shown under the file's own path, which git apply patches.
  Write("tree/src/c.cu", "k<<<g, b, 0>>>(x);\n");
  fs::create_symlink("../c.cu", dir_ / "tree/src/z/up.cu");
  run = Shell("\"$program\" --diff rules.yaml tree/src/z/up.cu");
  EXPECT_TRUE(run.out.starts_with("diff --git a/tree/src/c.cu b/tree/src/c.cu\n")) << run.out;
}

TEST_F(CheckTree, WriteWritesNothingWhenAnExpressionDoesNotCompile) {
  // The bad expression is one no file of the tree reaches.
  Write("bad.yaml", std::string(kRules) + "  - expstr: 'never'\n    group_remove: ['(x']\n");
  ShellRun run = Shell("\"$program\" --write bad.yaml tree");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("nothing is written"), std::string::npos) << run.err;
  EXPECT_EQ(Read(dir_ / "tree/src/a.cu"), "// a\nvoid f() {\n  k<<<g, b, 0>>>(x);\n}\n");
}

// Suffixes given choose from a list as they choose from a directory; without
// them a list is taken whole (b.h and notes.txt are checked too).
TEST_F(CheckTree, SuffixesGivenChooseFromAListToo) {
  const std::string list = "printf 'tree/src/notes.txt\\0tree/src/b.h\\0tree/bin.cu\\0tree/src' | ";
  ShellRun run = Shell(list + "\"$program\" --suffixes=cu,txt rules.yaml --files0-from=-");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(run.out.rfind("rule 1 ")),
            "rule 1 (line 2): 3 spans selected, 3 cuts, 9 bytes removed\n"
            "3 of 3 files would change, 3 cuts, 9 bytes removed\n");
  run = Shell(list + "\"$program\" rules.yaml --files0-from=-");
  EXPECT_TRUE(run.out.ends_with("4 of 5 files would change, 4 cuts, 11 bytes removed\n"))
      << run.out;
}

// In a git work tree the walk leaves out what git ignores, unless told not
// to; a file named is taken all the same.
TEST_F(CheckTree, InAGitWorkTreeWalksWhatGitTakes) {
  if (Shell("git --version").status != 0) GTEST_SKIP() << "git is not installed";
  Write("repo/.gitignore", "gen/\n");
  Write("repo/a.cu", "k<<<g, b, 0>>>(x);\n");
  Write("repo/gen/b.cu", "k<<<g, b, 0>>>(x);\n");
  ASSERT_EQ(Shell("git -C repo init -q").status, 0);

  ShellRun run = Shell("\"$program\" --name-only rules.yaml repo repo/gen/b.cu");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "repo/a.cu\nrepo/gen/b.cu\n");
  run = Shell("\"$program\" --name-only --no-ignore rules.yaml repo");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "repo/a.cu\nrepo/gen/b.cu\n");
  run = Shell("\"$program\" --name-only rules.yaml repo");
  EXPECT_EQ(run.out, "repo/a.cu\n");
}

// Where git will not list a work tree (here one owned by another user, as a
// container's mounted checkout is) the run stops before it checks or writes
// anything, naming git's reason and the ways on; --no-ignore walks it all.
// Without git the walk takes every file and says the ignore rules are not
// followed.
TEST_F(CheckTree, AWorkTreeGitRefusesOrCannotListIsNeverWalkedSilently) {
  if (Shell("git --version").status != 0) GTEST_SKIP() << "git is not installed";
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the work tree to another user";
  Write("repo/.gitignore", "gen/\n");
  Write("repo/a.cu", "k<<<g, b, 0>>>(x);\n");
  Write("repo/gen/b.cu", "k<<<g, b, 0>>>(x);\n");
  ASSERT_EQ(Shell("git -C repo init -q && chown -R 12345:12345 repo").status, 0);
  const std::string top = fs::canonical(dir_ / "repo").string();

  ShellRun run = Shell("cd repo && \"$program\" --write ../rules.yaml .");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "regprune-check: git cannot list the files of .: detected dubious ownership "
            "in repository at '" +
                top +
                "'; if the repository is yours to trust, "
                "`git config --global --add safe.directory " +
                top + "` lets git list it, or --no-ignore walks every file\n");
  EXPECT_EQ(Read(dir_ / "repo/a.cu"), "k<<<g, b, 0>>>(x);\n");

  run = Shell("\"$program\" --name-only --no-ignore rules.yaml repo");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "repo/a.cu\nrepo/gen/b.cu\n");

  // A file named is no walk: git is not asked.
  run = Shell("\"$program\" --name-only rules.yaml repo/gen/b.cu");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "repo/gen/b.cu\n");

  run = Shell("PATH=/nonexistent \"$program\" --name-only rules.yaml repo/gen");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "repo/gen/b.cu\n");
  EXPECT_TRUE(run.err.starts_with("regprune-check: git is not installed: the walk of " + top +
                                  " takes every file, whatever its ignore rules leave out\n"))
      << run.err;
}

// The diff names each file as git diff names it from wherever it is run in
// the work tree (from the top), so git apply run there applies it; written
// and applied give one tree. Outside a work tree, paths stay as named.
TEST_F(CheckTree, TheDiffNamesFilesAsGitDiffDoesWhereverItRuns) {
  if (Shell("git --version").status != 0) GTEST_SKIP() << "git is needed to compare with";
  for (const char* file :
       {"repo/top.cu", "repo/sub/a.cu", "repo/sub/deep/b.cu", "repo/other/c.cu"}) {
    Write(file, "k<<<g, b, 0>>>(x);\n");
  }
  ASSERT_EQ(Shell("cd repo && git init -q && git add -A && git -c user.name=t "
                  "-c user.email=t@t commit -qm base")
                .status,
            0);
  // The lines that name the files, in git's order.
  auto names = [](const std::string& diff) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = diff.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = diff.substr(at, end - at);
      if (line.starts_with("diff --git ")) lines.push_back(line);
    }
    std::ranges::sort(lines);
    return lines;
  };
  struct Case {
    const char* directory;  // inside repo/
    const char* paths;
    bool applies_here;  // git apply skips what lies outside the directory it runs in
  };
  for (const Case& c :
       {Case{".", ".", true}, Case{"sub", ".", true}, Case{".", "sub", true},
        Case{"sub/deep", "../deep ../a.cu", false}, Case{"sub", ". ../other ../top.cu", false}}) {
    SCOPED_TRACE(std::string(c.directory) + ": " + c.paths);
    ASSERT_EQ(Shell("rm -rf diffed written && cp -a repo diffed && cp -a repo written").status, 0);
    const std::string rules = fs::path(dir_ / "rules.yaml").string();
    const ShellRun diff = Shell(std::string("cd diffed/") + c.directory +
                                " && \"$program\" --diff " + rules + " " + c.paths);
    ASSERT_EQ(diff.status, 0) << diff.err;
    Write("change.diff", diff.out);
    ASSERT_EQ(Shell(std::string("cd written/") + c.directory + " && \"$program\" --write " + rules +
                    " " + c.paths)
                  .status,
              0);
    const ShellRun git_diff = Shell(std::string("cd written/") + c.directory + " && git diff");
    ASSERT_FALSE(names(git_diff.out).empty());
    EXPECT_EQ(names(diff.out), names(git_diff.out));

    const std::string apply_in = c.applies_here ? std::string("diffed/") + c.directory : "diffed";
    const ShellRun apply =
        Shell("cd " + apply_in + " && git apply " + fs::path(dir_ / "change.diff").string());
    EXPECT_EQ(apply.status, 0) << apply.err;
    EXPECT_EQ(apply.err, "");
    EXPECT_EQ(Shell("cd diffed && git diff").out, Shell("cd written && git diff").out);
  }

  // Outside any work tree the paths are as named, for patch -p1 there.
  const ShellRun plain =
      Shell("cp -a repo/sub plain && cd plain && \"$program\" --diff ../rules.yaml .");
  EXPECT_TRUE(plain.out.starts_with("diff --git a/a.cu b/a.cu\n")) << plain.out;
}

// A tree as an adversarial user or a careless one leaves it: two hard links
// to one file, a committed symbolic link, a file holding a NUL byte, names
// that hold terminal escapes, a forged report line, bytes that are not UTF-8,
// and an executable file.
constexpr char kHostileTree[] =
    "mkdir -p \"$1\" && cd \"$1\" && "
    "printf 'k<<<g, b, 0>>>(x);\\n' > a.cu && ln a.cu b.cu && "
    "printf 'k<<<1, 2, 0>>>();\\n' > z.cu && ln -s z.cu a_link.cu && "
    "printf 'k<<<g, b, 0>>>(x);\\0\\n' > nul.cu && chmod 755 nul.cu && "
    "printf 'k<<<e, e, 0>>>();\\n' > \"$(printf 'e\\033]0;pwned\\007.cu')\" && "
    "forged=\"$(printf 'x\\ny.cu:9:9: rule 1 cuts \"FAKE\"\\nz')\" && mkdir \"$forged\" && "
    "printf 'k<<<f, f, 0>>>();\\n' > \"$forged/f.cu\" && "
    "printf 'k<<<n, n, 0>>>();\\n' > \"$(printf '\\377\\376.cu')\" && "
    "printf 'int unchanged;\\n' > keep.cu";

class HostileTree : public CheckTree {
 protected:
  void Make(const std::string& name) {
    ASSERT_EQ(Shell(std::string("set -e; make() { ") + kHostileTree + "; }; make " + name).status,
              0);
  }
  // Every entry of `root` as (relative path, bytes, or "-> TARGET" for a link).
  std::vector<std::pair<std::string, std::string>> Entries(const std::string& root) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / root)) {
      const std::string relative = fs::relative(entry.path(), dir_ / root).string();
      if (relative.starts_with(".git")) continue;
      if (entry.is_symlink()) {
        entries.emplace_back(relative, "-> " + fs::read_symlink(entry.path()).string());
      } else if (entry.is_regular_file()) {
        entries.emplace_back(relative, Read(entry.path()));
      }
    }
    std::ranges::sort(entries);
    return entries;
  }
};

TEST_F(HostileTree, GitApplyOfTheDiffWriteAndAPerFileLoopMakeTheSameTree) {
  if (Shell("git --version").status != 0) GTEST_SKIP() << "git is needed to apply the diff";
  for (const char* copy : {"applied", "written", "looped"}) Make(copy);
  const auto before = Entries("looped");

  // What regprune makes of each regular file in turn.
  ShellRun run =
      Shell("cd looped && find . -type f -name '*.cu' -exec \"$regprune\" {} {} ../rules.yaml \\;");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto expected = Entries("looped");
  ASSERT_NE(expected, before);
  EXPECT_EQ(Read(dir_ / "looped/b.cu"), "k<<<g, b>>>(x);\n") << "each name of a hard link";

  // The diff of what git lists, applied by git.
  ASSERT_EQ(Shell("cd applied && git init -q && git add -A").status, 0);
  run = Shell(
      "cd applied && git ls-files -z | \"$program\" --diff ../rules.yaml --files0-from=- "
      ">../change.diff");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("a_link.cu: note: passed over: a symbolic link in a list\n"),
            std::string::npos)
      << run.err;
  const ShellRun apply = Shell("cd applied && git apply ../change.diff");
  ASSERT_EQ(apply.status, 0) << apply.err << Read(dir_ / "change.diff");
  EXPECT_EQ(Entries("applied"), expected);

  // The walk, written.
  run = Shell("cd written && \"$program\" --write ../rules.yaml .");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Entries("written"), expected);
  EXPECT_NE(
      run.out.find("7 of 8 files would change, 7 cuts, 21 bytes removed, 7 written, 0 failed\n"),
      std::string::npos)
      << run.out;

  // No name reaches the terminal or forges a line.
  EXPECT_EQ(run.out.find('\033'), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"e\\033]0;pwned\\a.cu\":1:9: rule 1 cuts \", 0\"\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\n\"x\\ny.cu:9:9: rule 1 cuts \\\"FAKE\\\"\\nz/f.cu\":1:9: rule 1 cuts"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("\ny.cu:9:9"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n\"\\377\\376.cu\":1:9: "), std::string::npos) << run.out;
}

// --name-only names the files git diff --name-only names once they are
// written, quoted as git quotes them: no name forges a line or reaches the
// terminal.
TEST_F(HostileTree, NameOnlyQuotesNamesAsGitDoes) {
  if (Shell("git --version").status != 0) GTEST_SKIP() << "git is needed to compare with";
  Make("named");
  ASSERT_EQ(Shell("cd named && git init -q && git add -A").status, 0);
  const ShellRun names = Shell("cd named && \"$program\" --name-only ../rules.yaml .");
  EXPECT_EQ(names.status, 0) << names.err;
  ASSERT_EQ(Shell("cd named && \"$program\" --write ../rules.yaml .").status, 0);
  const ShellRun git = Shell("cd named && git diff --name-only");
  auto sorted_lines = [](const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      lines.push_back(text.substr(at, end - at));
    }
    std::ranges::sort(lines);
    return lines;
  };
  EXPECT_EQ(sorted_lines(names.out), sorted_lines(git.out));
  EXPECT_NE(names.out.find("\"e\\033]0;pwned\\a.cu\"\n"), std::string::npos) << names.out;
  EXPECT_EQ(names.out.find('\033'), std::string::npos);
}

TEST_F(HostileTree, JsonKeepsTheExactBytesOfEveryNameAndCut) {
  Make("tree2");
  ShellRun run = Shell("cd tree2 && \"$program\" --json ../rules.yaml .");
  EXPECT_EQ(run.status, 0) << run.err;
  std::string name_base64;
  common::AppendBase64(name_base64, "\xff\xfe.cu");
  EXPECT_NE(run.out.find("{\"path\": \"\\ufffd\\ufffd.cu\", \"path_base64\": \"" + name_base64 +
                         "\", \"cuts\": [\n   {\"rule\": 1, \"removal\": 1, \"offset\": 8, "
                         "\"length\": 3, \"line\": 1, \"column\": 9, \"text\": \", 0\"}]"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("{\"path\": \"e\\u001b]0;pwned\\u0007.cu\", \"cuts\""), std::string::npos)
      << run.out;
}

TEST_F(CheckTree, TheRuleFileIsNeverRewrittenWhereTheWalkMeetsIt) {
  // Its example would lose its ", 0" to its own rule.
  const std::string rules = std::string(kRules) +
                            "    examples:\n"
                            "      - before: 'k<<<g, b, 0>>>(x);'\n"
                            "        after: 'k<<<g, b>>>(x);'\n";
  Write("tree/src/rules.yaml", rules);
  ShellRun run = Shell("\"$program\" --write --suffixes=cu,yaml tree/src/rules.yaml tree/src");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Read(dir_ / "tree/src/rules.yaml"), rules);
  EXPECT_NE(run.out.find("tree/src/rules.yaml: note: passed over: it is the rule file\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("1 of 1 files would change"), std::string::npos) << run.out;
}

}  // namespace
