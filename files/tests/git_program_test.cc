// The walk of a real git work tree with git itself asked, against what
// `git ls-files -co --exclude-standard` lists there: every kind of ignore
// rule git has, and a tracked file that one of them matches.
#include "git_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "file_search.h"
#include "real_file_system.h"
#include "source_suffixes.h"
#include "testing/run_program.h"
#include "testing/scratch_directory.h"

namespace files {
namespace {

namespace fs = std::filesystem;
using common::testing::RunProgram;

bool GitRuns() { return RunProgram({"git", "--version"}).status == 0; }

class GitWorkTree : public testing::Test {
 protected:
  void SetUp() override {
    if (!GitRuns()) GTEST_SKIP() << "git is not installed: nothing to compare the walk with";
    fs::create_directory(repo_);
    Git({"init", "-q", "."});
    Write(".gitignore", "*.gen.cu\nbuild/\n!keep.gen.cu\n");
    Write("src/.gitignore", "local_*.cu\n!local_ok.cu\n");
    Write("src/deep/.gitignore", "!*.gen.cu\n");
    Write(".git/info/exclude", "excluded.cu\n");
    scratch_.Write("global_ignore", "*.tmp.cu\n");
    Git({"config", "core.excludesFile", scratch_.Path("global_ignore")});
    for (const char* file :
         {"a.cu", "x.gen.cu", "keep.gen.cu", "excluded.cu", "scratch.tmp.cu", "notes.txt",
          ".hidden.cu", "build/out.cu", "build/tracked.cu", "src/b.cuh", "src/local_x.cu",
          "src/local_ok.cu", "src/excluded.cu", "src/deep/y.gen.cu", "src/deep/z.cu"}) {
      Write(file, "int x;\n");
    }
    fs::create_symlink("a.cu", repo_ / "link.cu");
    Git({"add", "-f", "build/tracked.cu"});
  }

  void Write(const std::string& name, const std::string& bytes) {
    scratch_.Write("repo/" + name, bytes);
  }
  std::string Git(std::vector<std::string> arguments, const fs::path& directory = {}) {
    arguments.insert(arguments.begin(), {"git", "-C", (directory.empty() ? repo_ : directory)});
    auto run = RunProgram(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }

  // What git lists under `directory`, sorted.
  std::vector<std::string> Listed(const fs::path& directory) {
    std::vector<std::string> listed;
    const std::string listing = Git({"ls-files", "-z", "-co", "--exclude-standard"}, directory);
    for (std::size_t at = 0, end; (end = listing.find('\0', at)) != std::string::npos;
         at = end + 1) {
      listed.push_back(listing.substr(at, end - at));
    }
    std::ranges::sort(listed);
    return listed;
  }

  std::vector<std::string> Walked(const fs::path& directory) {
    GitProgram git;
    RealFileSystem files;
    std::vector<std::string> walked;
    const std::string prefix = directory.string() + "/";
    auto found_files = FindFiles({directory.string()}, DefaultSuffixes(), files, {.git = &git});
    EXPECT_TRUE(found_files.ok()) << found_files.error().text;
    if (!found_files.ok()) return {};
    for (const FoundFile& found : found_files.value().files) {
      EXPECT_EQ(found.error, std::nullopt) << found.path;
      walked.push_back(found.path.substr(prefix.size()));
    }
    std::ranges::sort(walked);
    return walked;
  }

  common::testing::ScratchDirectory scratch_{"regprune-check-git"};
  const fs::path repo_ = scratch_.path() / "repo";
};

// The names are the fixture's, written out: a list computed by a filter of
// its own would pass with a walk whose filter is wrong in the same way.
TEST_F(GitWorkTree, TheWalkTakesWhatGitTakes) {
  const std::vector<std::string> walked = Walked(repo_);
  EXPECT_EQ(walked,
            (std::vector<std::string>{"a.cu", "build/tracked.cu", "keep.gen.cu", "src/b.cuh",
                                      "src/deep/y.gen.cu", "src/deep/z.cu", "src/local_ok.cu"}));
  EXPECT_EQ(Walked(repo_ / "src"),
            (std::vector<std::string>{"b.cuh", "deep/y.gen.cu", "deep/z.cu", "local_ok.cu"}));
  // Git lists all of them, and beside them only hidden names, a name
  // without a source suffix and a symbolic link.
  std::vector<std::string> left_out;
  std::ranges::set_difference(Listed(repo_), walked, std::back_inserter(left_out));
  EXPECT_EQ(left_out, (std::vector<std::string>{".gitignore", ".hidden.cu", "link.cu", "notes.txt",
                                                "src/.gitignore", "src/deep/.gitignore"}));
  EXPECT_TRUE(std::ranges::includes(Listed(repo_), walked));
}

// A repository's configuration may name a program for git to run as it
// lists (a file-system monitor); a walk must not run it.
TEST_F(GitWorkTree, RunsNoMonitorTheRepositoryNames) {
  scratch_.Write("monitor.sh", "#!/bin/sh\ntouch \"$0.ran\"\n");
  fs::permissions(scratch_.Path("monitor.sh"), fs::perms::owner_all);
  Git({"config", "core.fsmonitor", scratch_.Path("monitor.sh")});
  GitProgram git;
  EXPECT_TRUE(git.Taken(repo_.string()).value().taken.has_value());
  EXPECT_FALSE(fs::exists(scratch_.Path("monitor.sh.ran")));
}

// Outside a work tree nothing is said; inside one, a missing git is a note
// and a failing git an error.
TEST_F(GitWorkTree, OutsideAWorkTreeOrWithoutGitThereIsNoListing) {
  scratch_.Write("plain/a.cu", "int x;\n");
  GitProgram git;
  for (const char* outside : {"plain", "missing"}) {
    Result<GitListing> listing = git.Taken(scratch_.Path(outside));
    ASSERT_TRUE(listing.ok()) << listing.error().text;
    EXPECT_EQ(listing.value().taken, std::nullopt) << outside;
    EXPECT_EQ(listing.value().note, std::nullopt) << outside;
  }

  const char* path = ::getenv("PATH");
  const std::string saved = path ? path : "";
  ::setenv("PATH", scratch_.Path("no-programs-here").c_str(), 1);
  const Result<GitListing> without_git = git.Taken((repo_ / "src").string());
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(without_git.ok()) << without_git.error().text;
  EXPECT_EQ(without_git.value().taken, std::nullopt);
  EXPECT_EQ(without_git.value().note, "git is not installed: the walk of " +
                                          fs::canonical(repo_).string() +
                                          " takes every file, whatever its ignore rules leave out");
  EXPECT_TRUE(git.Taken(repo_.string()).value().taken.has_value());
}

// A work tree that git will not list is an error naming git's reason and the
// ways on, never a walk of everything: a repository another user owns (as a
// container's mounted checkout is), and one whose HEAD is broken.
TEST_F(GitWorkTree, AWorkTreeGitRefusesIsAnError) {
  const std::string top = fs::canonical(repo_).string();
  struct Case {
    const char* name;
    std::function<bool()> spoil;  // false: this machine cannot set it up
    const char* reason;
  };
  const Case cases[] = {
      {"owned by another user",
       [&] {
         if (::geteuid() != 0) return false;
         for (const auto& entry : fs::recursive_directory_iterator(repo_)) {
           if (::lchown(entry.path().c_str(), 12345, 12345) != 0) return false;
         }
         return ::chown(repo_.c_str(), 12345, 12345) == 0;
       },
       "detected dubious ownership in repository at '"},
      {"with a broken HEAD",
       [&] {
         Write(".git/HEAD", "not a reference\n");
         return true;
       },
       "not a git repository"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fs::exists(repo_)) SetUp();
    if (!c.spoil()) {
      std::cout << "not run: " << c.name << " (needs root)\n";
      continue;
    }
    for (bool with_option : {true, false}) {
      GitProgram git = with_option ? GitProgram() : GitProgram("");
      const Result<GitListing> listing = git.Taken((repo_ / "src").string());
      if (listing.ok()) {
        ADD_FAILURE() << "listed anyway";
        continue;
      }
      const std::string& text = listing.error().text;
      EXPECT_TRUE(text.starts_with("git cannot list the files of " + (repo_ / "src").string() +
                                   ": " + c.reason))
          << text;
      EXPECT_NE(text.find("`git config --global --add safe.directory " + top + "`"),
                std::string::npos)
          << text;
      EXPECT_EQ(text.ends_with("` lets git list it, or --no-ignore walks every file"), with_option)
          << text;
    }
    fs::remove_all(repo_);
  }
}

}  // namespace
}  // namespace files
