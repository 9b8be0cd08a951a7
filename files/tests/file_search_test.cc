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
  Result<GitListing> Taken(const std::string& directory) override {
    asked.push_back(directory);
    if (directory == refused) return Error{"git refuses " + directory};
    if (directory == without_git) return GitListing{std::nullopt, "no git for " + directory};
    auto tree = trees_.find(directory);
    if (tree == trees_.end()) return GitListing{};
    return GitListing{tree->second, std::nullopt};
  }
  std::vector<std::string> asked;
  std::string refused;
  std::string without_git;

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

std::vector<std::string> Paths(const Result<FoundFiles>& found) {
  std::vector<std::string> paths;
  EXPECT_TRUE(found.ok()) << found.error().text;
  if (!found.ok()) return paths;
  for (const FoundFile& file : found.value().files) {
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

// Every directory named is asked about before a file is found, so a refusal
// anywhere leaves nothing found; a work tree without git is walked whole,
// with its note said once.
TEST(FindFiles, GitRefusingAnyDirectoryNamedStopsTheWalk) {
  InMemoryFileSystem files = Tree();
  FakeGit git({});
  git.refused = "repo/keep";
  Result<FileWalk> walk = FileWalk::Start(Named({"plain", "repo/a.cu", "repo/keep"}),
                                          DefaultSuffixes(), files, {.git = &git});
  ASSERT_FALSE(walk.ok());
  EXPECT_EQ(walk.error().text, "git refuses repo/keep");
  EXPECT_EQ(git.asked, (std::vector<std::string>{"plain", "repo/keep"}));

  git.refused.clear();
  git.without_git = "repo/keep";
  Result<FoundFiles> found =
      FindFiles({"repo/keep", "repo/keep"}, DefaultSuffixes(), files, {.git = &git});
  EXPECT_EQ(Paths(found), (std::vector<std::string>{"repo/keep/b.cu", "repo/keep/c.cu",
                                                    "repo/keep/b.cu", "repo/keep/c.cu"}));
  EXPECT_EQ(found.value().notes, std::vector<std::string>{"no git for repo/keep"});
}

// What a list names arrives as it was named, its errors and reasons kept,
// between the files of the directories it names.
TEST(FindFiles, ANamedEntryKeepsItsErrorAndPlace) {
  InMemoryFileSystem files = Tree();
  std::vector<FoundFile> named = Named({"repo/keep", "", "plain"});
  named[1].error = "invalid zero-length file name";
  Result<FileWalk> walk = FileWalk::Start(named, DefaultSuffixes(), files);
  ASSERT_TRUE(walk.ok());
  std::vector<std::string> seen;
  while (std::optional<FoundFile> file = walk.value().Next()) {
    seen.push_back(file->path + (file->error ? "!" + *file->error : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"repo/keep/b.cu", "repo/keep/c.cu",
                                            "!invalid zero-length file name", "plain/p.cu"}));
}

}  // namespace
}  // namespace files
