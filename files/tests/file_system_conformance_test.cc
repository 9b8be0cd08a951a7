// The file system held in memory against the real one: one table of every
// operation of the interface over the same small tree, run over a scratch
// directory and over files held in memory, each row with the outcome both
// must give, error texts included; then how the identities of files and
// entries relate, which the walk and the writing of an input in place rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_system.h"
#include "in_memory_file_system.h"
#include "real_file_system.h"
#include "testing/scratch_directory.h"

namespace files {
namespace {

// The tree every row starts from: two files at the top, a directory holding
// a file of the same name as one of them and a directory, and an empty
// directory.
constexpr const char* kFiles[][2] = {{"a.cu", "A\n"}, {"b.cu", "B\n"}, {"dir/a.cu", "C\n"}};
constexpr const char* kDirectories[] = {"dir/sub", "empty"};

// A fresh tree, real or in memory. Rows name files as in the tree; Path
// gives what the file system is asked, Name takes the tree's place out of
// a text again.
class Tree {
 public:
  virtual ~Tree() = default;
  virtual FileSystem& files() = 0;
  virtual std::string Path(const std::string& name) const = 0;
  virtual std::string Name(std::string text) const = 0;
};

class RealTree : public Tree {
 public:
  RealTree() {
    for (const auto& [name, bytes] : kFiles) scratch_.Write(name, bytes);
    for (const char* name : kDirectories) std::filesystem::create_directories(scratch_.Path(name));
  }
  FileSystem& files() override { return files_; }
  std::string Path(const std::string& name) const override { return scratch_.Path(name); }
  std::string Name(std::string text) const override {
    const std::string root = scratch_.path().string() + "/";
    for (std::size_t at; (at = text.find(root)) != std::string::npos;) text.erase(at, root.size());
    return text;
  }

 private:
  common::testing::ScratchDirectory scratch_{"files-conformance"};
  RealFileSystem files_;
};

class MemoryTree : public Tree {
 public:
  MemoryTree() {
    for (const char* name : kDirectories) files_.AddDirectory(name);
    for (const auto& [name, bytes] : kFiles) files_.AddFile(name, bytes);
  }
  FileSystem& files() override { return files_; }
  std::string Path(const std::string& name) const override { return name; }
  std::string Name(std::string text) const override { return text; }

 private:
  InMemoryFileSystem files_;
};

using MakeTree = std::unique_ptr<Tree> (*)();

class FileSystemConformance : public testing::TestWithParam<MakeTree> {};

// What an operation gave, as one text: "ok ...", "none" or the error's text.
using Operation = std::function<std::string(FileSystem&, const std::string& path)>;

std::string Holding(FileSystem& files, const std::string& path) {
  Result<FileContents> now = files.ReadFile(path);
  return now.ok() ? "ok, holds " + now.value().bytes : "ok, unreadable";
}

const Operation kRead = [](FileSystem& files, const std::string& path) {
  Result<FileContents> read = files.ReadFile(path);
  return read.ok() ? "ok " + read.value().bytes : read.error().text;
};
const Operation kWrite = [](FileSystem& files, const std::string& path) {
  Result<Done> written = files.WriteOutputFile(path, "new\n", SourceFile{});
  return written.ok() ? Holding(files, path) : written.error().text;
};
const Operation kReplace = [](FileSystem& files, const std::string& path) {
  Result<Done> replaced = files.ReplaceFileContents(path, "new\n");
  return replaced.ok() ? Holding(files, path) : replaced.error().text;
};
const Operation kIdentify = [](FileSystem& files, const std::string& path) {
  return files.Identify(path) ? std::string("ok") : std::string("none");
};
const Operation kIdentifyEntry = [](FileSystem& files, const std::string& path) {
  std::optional<EntryIdentity> entry = files.IdentifyEntry(path);
  return entry ? "ok " + entry->name : std::string("none");
};
const Operation kIsDirectory = [](FileSystem& files, const std::string& path) {
  return files.IsDirectory(path) ? std::string("yes") : std::string("no");
};
const Operation kLinkTarget = [](FileSystem& files, const std::string& path) {
  std::optional<std::string> target = files.SymbolicLinkTarget(path);
  return target ? "ok " + *target : std::string("none");
};
const Operation kReadDirectory = [](FileSystem& files, const std::string& path) {
  Result<std::vector<DirectoryEntry>> entries = files.ReadDirectory(path);
  if (!entries.ok()) return entries.error().text;
  std::vector<DirectoryEntry> sorted = entries.value();
  std::ranges::sort(sorted, {}, &DirectoryEntry::name);
  std::string text = "ok";
  for (const DirectoryEntry& entry : sorted) {
    text += " " + entry.name +
            (entry.kind == EntryKind::kDirectory     ? "/"
             : entry.kind == EntryKind::kRegularFile ? ""
                                                     : "@");
  }
  return text;
};

// "ROOT|INSIDE": the directory ROOT read, then INSIDE a name at a time from
// the directory read before, as a walk goes; the last name is `last`'s.
std::string Below(FileSystem& files, const std::string& name,
                  const std::function<std::string(const PathBelow&, const std::string&)>& last) {
  const std::size_t bar = name.find('|');
  PathBelow below{name.substr(0, bar), "", nullptr};
  const std::string inside = name.substr(bar + 1);
  for (std::size_t at = 0;;) {
    const std::size_t slash = std::min(inside.find('/', at), inside.size());
    const bool is_last = slash == inside.size();
    below.inside = inside.substr(0, is_last ? inside.size() : slash);
    const std::string path = below.root + (below.inside.empty() ? "" : "/" + below.inside);
    if (is_last) return last(below, path);
    Result<DirectoryListing> listed = files.ReadDirectoryBelow(below, path);
    if (!listed.ok()) return listed.error().text;
    below.parent = listed.value().opened;
    at = slash + 1;
  }
}

std::string EntriesText(std::vector<DirectoryEntry> entries) {
  std::ranges::sort(entries, {}, &DirectoryEntry::name);
  std::string text = "ok";
  for (const DirectoryEntry& entry : entries) {
    text += " " + entry.name +
            (entry.kind == EntryKind::kDirectory     ? "/"
             : entry.kind == EntryKind::kRegularFile ? ""
                                                     : "@");
  }
  return text;
}

const Operation kReadDirectoryBelow = [](FileSystem& files, const std::string& name) {
  return Below(files, name, [&](const PathBelow& below, const std::string& path) {
    Result<DirectoryListing> listed = files.ReadDirectoryBelow(below, path);
    return listed.ok() ? EntriesText(listed.value().entries) : listed.error().text;
  });
};
const Operation kReadFileBelow = [](FileSystem& files, const std::string& name) {
  return Below(files, name, [&](const PathBelow& below, const std::string& path) {
    Result<FileContents> read = files.ReadFileBelow(below, path);
    return read.ok() ? "ok " + read.value().bytes : read.error().text;
  });
};
const Operation kReplaceBelow = [](FileSystem& files, const std::string& name) {
  return Below(files, name, [&](const PathBelow& below, const std::string& path) {
    Result<Done> replaced = files.ReplaceFileContentsBelow(below, path, "new\n");
    return replaced.ok() ? Holding(files, path) : replaced.error().text;
  });
};

struct Row {
  const char* operation_name;
  const Operation& operation;
  const char* name;
  const char* outcome;
};

const Row kRows[] = {
    {"ReadFile", kRead, "a.cu", "ok A\n"},
    {"ReadFile", kRead, "dir/a.cu", "ok C\n"},
    {"ReadFile", kRead, "missing.cu", "open missing.cu: no such file or directory"},
    {"ReadFile", kRead, "missing/a.cu", "open missing/a.cu: no such file or directory"},
    {"ReadFile", kRead, "a.cu/x.cu", "open a.cu/x.cu: not a directory"},
    {"ReadFile", kRead, "a.cu/", "open a.cu/: not a directory"},
    {"ReadFile", kRead, "dir", "read dir: is a directory"},

    {"WriteOutputFile", kWrite, "a.cu", "ok, holds new\n"},
    {"WriteOutputFile", kWrite, "dir/new.cu", "ok, holds new\n"},
    {"WriteOutputFile", kWrite, "dir", "open dir: is a directory"},
    {"WriteOutputFile", kWrite, "dir/", "open dir/: is a directory"},
    {"WriteOutputFile", kWrite, "missing/a.cu", "open missing/a.cu: no such file or directory"},
    {"WriteOutputFile", kWrite, "a.cu/x.cu", "open a.cu/x.cu: not a directory"},

    {"ReplaceFileContents", kReplace, "dir/a.cu", "ok, holds new\n"},
    {"ReplaceFileContents", kReplace, "missing.cu", "open missing.cu: no such file or directory"},
    {"ReplaceFileContents", kReplace, "missing/a.cu",
     "open missing/a.cu: no such file or directory"},
    {"ReplaceFileContents", kReplace, "a.cu/x.cu", "open a.cu/x.cu: not a directory"},
    // Found out only when the new file is renamed over the directory.
    {"ReplaceFileContents", kReplace, "dir", "open dir: not a regular file"},

    {"Identify", kIdentify, "a.cu", "ok"},
    {"Identify", kIdentify, "dir", "ok"},
    {"Identify", kIdentify, "dir/", "ok"},
    {"Identify", kIdentify, "a.cu/", "none"},
    {"Identify", kIdentify, "missing.cu", "none"},
    {"Identify", kIdentify, "missing/a.cu", "none"},

    {"IdentifyEntry", kIdentifyEntry, "dir/a.cu", "ok a.cu"},
    {"IdentifyEntry", kIdentifyEntry, "dir/sub", "ok sub"},
    {"IdentifyEntry", kIdentifyEntry, "dir", "ok dir"},
    // The entry a new file would take.
    {"IdentifyEntry", kIdentifyEntry, "dir/missing.cu", "ok missing.cu"},
    {"IdentifyEntry", kIdentifyEntry, "missing/a.cu", "none"},
    {"IdentifyEntry", kIdentifyEntry, "a.cu/x.cu", "none"},

    {"IsDirectory", kIsDirectory, "dir", "yes"},
    {"IsDirectory", kIsDirectory, "dir/", "yes"},
    {"IsDirectory", kIsDirectory, "dir/sub", "yes"},
    {"IsDirectory", kIsDirectory, "a.cu", "no"},
    {"IsDirectory", kIsDirectory, "missing", "no"},

    {"SymbolicLinkTarget", kLinkTarget, "a.cu", "none"},
    {"SymbolicLinkTarget", kLinkTarget, "dir", "none"},
    {"SymbolicLinkTarget", kLinkTarget, "missing.cu", "none"},

    {"ReadDirectory", kReadDirectory, "dir", "ok a.cu sub/"},
    {"ReadDirectory", kReadDirectory, "dir/", "ok a.cu sub/"},
    {"ReadDirectory", kReadDirectory, "empty", "ok"},
    {"ReadDirectory", kReadDirectory, "a.cu", "open a.cu: not a directory"},
    {"ReadDirectory", kReadDirectory, "missing", "open missing: no such file or directory"},
    {"ReadDirectory", kReadDirectory, "a.cu/x", "open a.cu/x: not a directory"},

    {"ReadDirectoryBelow", kReadDirectoryBelow, "dir|", "ok a.cu sub/"},
    {"ReadDirectoryBelow", kReadDirectoryBelow, "dir|sub", "ok"},
    {"ReadDirectoryBelow", kReadDirectoryBelow, "dir|a.cu", "open dir/a.cu: not a directory"},
    {"ReadDirectoryBelow", kReadDirectoryBelow, "dir|missing",
     "open dir/missing: no such file or directory"},
    {"ReadDirectoryBelow", kReadDirectoryBelow, "missing|",
     "open missing: no such file or directory"},
    {"ReadFileBelow", kReadFileBelow, "dir|a.cu", "ok C\n"},
    {"ReadFileBelow", kReadFileBelow, "dir|missing.cu",
     "open dir/missing.cu: no such file or directory"},
    {"ReadFileBelow", kReadFileBelow, "dir|sub/missing.cu",
     "open dir/sub/missing.cu: no such file or directory"},
    {"ReplaceFileContentsBelow", kReplaceBelow, "dir|a.cu", "ok, holds new\n"},
    {"ReplaceFileContentsBelow", kReplaceBelow, "dir|sub", "open dir/sub: not a regular file"},
};

TEST_P(FileSystemConformance, EveryOperationGivesWhatTheTableSays) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.operation_name) + " " + row.name);
    std::unique_ptr<Tree> tree = GetParam()();
    EXPECT_EQ(tree->Name(row.operation(tree->files(), tree->Path(row.name))), row.outcome);
  }
}

TEST_P(FileSystemConformance, IdentitiesOfFilesAndEntries) {
  std::unique_ptr<Tree> tree = GetParam()();
  FileSystem& files = tree->files();
  const std::string a = tree->Path("a.cu"), b = tree->Path("b.cu");
  const std::string inner_a = tree->Path("dir/a.cu");

  // What a read names is what Identify and IdentifyEntry name.
  Result<FileContents> read = files.ReadFile(a);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(files.Identify(a), read.value().source.file);
  EXPECT_EQ(files.IdentifyEntry(a), read.value().source.entry);
  EXPECT_NE(files.Identify(a), files.Identify(b));
  EXPECT_NE(files.Identify(a), files.Identify(tree->Path("dir")));
  // One name in two directories is two entries.
  EXPECT_NE(files.IdentifyEntry(a), files.IdentifyEntry(inner_a));
  EXPECT_EQ(files.IdentifyEntry(inner_a)->directory, files.Identify(tree->Path("dir")));

  // A file that is not the source is truncated and written: the same file.
  const std::optional<FileIdentity> b_before = files.Identify(b);
  ASSERT_TRUE(files.WriteOutputFile(b, "b2\n", read.value().source).ok());
  EXPECT_EQ(files.Identify(b), b_before);
  // The source is replaced by a new file, and so is a file replaced.
  ASSERT_TRUE(files.WriteOutputFile(a, "a2\n", read.value().source).ok());
  const std::optional<FileIdentity> a_replaced = files.Identify(a);
  EXPECT_NE(a_replaced, read.value().source.file);
  ASSERT_TRUE(files.ReplaceFileContents(b, "b3\n").ok());
  EXPECT_NE(files.Identify(b), b_before);
  // The source's entry still names it, whatever file stands there now.
  ASSERT_TRUE(files.WriteOutputFile(a, "a3\n", read.value().source).ok());
  EXPECT_NE(files.Identify(a), a_replaced);
  EXPECT_EQ(files.ReadFile(a).value().bytes, "a3\n");
  EXPECT_EQ(files.ReadFile(b).value().bytes, "b3\n");
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, FileSystemConformance,
    testing::Values(
        +[]() -> std::unique_ptr<Tree> { return std::make_unique<RealTree>(); },
        +[]() -> std::unique_ptr<Tree> { return std::make_unique<MemoryTree>(); }),
    [](const testing::TestParamInfo<MakeTree>& info) {
      return info.index == 0 ? std::string("Real") : std::string("InMemory");
    });

// The record of what a run read and wrote, which the real file system does
// not keep.
TEST(InMemoryFileSystemRecord, HoldsEachReadAndEachChange) {
  InMemoryFileSystem files;
  files.AddFile("a.cu", "A\n");
  EXPECT_EQ(files.WrittenPaths(), std::vector<std::string>{});
  (void)files.ReadFile("a.cu");
  (void)files.ReadFile("missing.cu");
  (void)files.WriteOutputFile("missing/x.cu", "x", SourceFile{});  // fails: no change
  ASSERT_TRUE(files.WriteOutputFile("b.cu", "B\n", SourceFile{}).ok());
  ASSERT_TRUE(files.ReplaceFileContents("a.cu", "a\n").ok());
  ASSERT_TRUE(files.WriteOutputFile("b.cu", "b\n", SourceFile{}).ok());
  EXPECT_EQ(files.ReadPaths(), (std::vector<std::string>{"a.cu", "missing.cu"}));
  EXPECT_EQ(files.WrittenPaths(), (std::vector<std::string>{"b.cu", "a.cu", "b.cu"}));
}

}  // namespace
}  // namespace files
