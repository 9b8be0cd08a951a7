// FindFiles over files held in memory, with a stand-in for git: what git
// would not take is left out of a walk, never out of what is named.
#include "file_search.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "source_suffixes.h"
#include "in_memory_file_system.h"

namespace files {
namespace {

// Answers for the directories it was given, sorted as git's listing is.
class FakeGit : public GitFiles {
 public:
  explicit FakeGit(std::map<std::string, std::vector<std::string>> trees)
      : trees_(std::move(trees)) {}
  std::optional<std::vector<std::string>> Taken(const std::string& directory) override {
    asked.push_back(directory);
    auto tree = trees_.find(directory);
    if (tree == trees_.end()) return std::nullopt;
    return tree->second;
  }
  std::vector<std::string> asked;

 private:
  std::map<std::string, std::vector<std::string>> trees_;
};

InMemoryFileSystem Tree() {
  InMemoryFileSystem files;
  for (const char* directory : {"repo/build/deep", "repo/keep", "plain"}) {
    files.AddDirectory(directory);
  }
  for (const char* file : {"repo/a.cu", "repo/ignored.cu", "repo/notes.txt", "repo/.hidden.cu",
                           "repo/build/deep/gen.cu", "repo/keep/b.cu", "repo/keep/c.cu",
                           "repo/keep-d.cu", "plain/p.cu"}) {
    files.AddFile(file, "");
  }
  return files;
}

std::vector<std::string> Paths(const std::vector<FoundFile>& found) {
  std::vector<std::string> paths;
  for (const FoundFile& file : found) {
    EXPECT_EQ(file.error, std::nullopt) << file.path;
    paths.push_back(file.path);
  }
  return paths;
}

TEST(FindFiles, TakesWhatGitTakesFromADirectoryAndEverythingNamed) {
  InMemoryFileSystem files = Tree();
  // "keep-d.cu" sorts before "keep/b.cu" in git's listing and after "keep"
  // in the walk's; suffixes and hidden names still rule what git lists.
  FakeGit git({{"repo", {".hidden.cu", "a.cu", "keep-d.cu", "keep/b.cu", "notes.txt"}},
               {"repo/keep", {"b.cu"}}});
  const std::vector<std::string> paths = {"repo", "repo/ignored.cu", "plain", "repo/keep"};

  EXPECT_EQ(Paths(FindFiles(paths, DefaultSuffixes(), files, {.git = &git})),
            (std::vector<std::string>{"repo/a.cu", "repo/keep/b.cu", "repo/keep-d.cu",
                                      "repo/ignored.cu", "plain/p.cu", "repo/keep/b.cu"}));
  // Only directories are asked about; one outside any work tree is walked
  // whole.
  EXPECT_EQ(git.asked, (std::vector<std::string>{"repo", "plain", "repo/keep"}));

  EXPECT_EQ(Paths(FindFiles({"repo"}, DefaultSuffixes(), files)),
            (std::vector<std::string>{"repo/a.cu", "repo/build/deep/gen.cu", "repo/ignored.cu",
                                      "repo/keep/b.cu", "repo/keep/c.cu", "repo/keep-d.cu"}));
}

TEST(FindFiles, AWorkTreeWithNothingTakenGivesNothing) {
  InMemoryFileSystem files = Tree();
  FakeGit git({{"repo", std::vector<std::string>{}}});
  EXPECT_EQ(Paths(FindFiles({"repo"}, DefaultSuffixes(), files, {.git = &git})),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace files
