// RunRegpruneCheck over files held in memory: the rule file and the files
// checked are read, and --write replaces them, through the file system it is
// given.
#include "run_check.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "file_descriptor.h"
#include "in_memory_file_system.h"

namespace regprune::check {
namespace {

const char kRules[] = "match:\n  - expstr: 'f\\([^)]*\\)'\n    group_remove: ['(,\\s*\\d+)']\n";

// What a memory file written from its start holds.
std::string ContentsOf(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

struct CheckOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

CheckOutcome RunOn(InMemoryFileSystem& files, std::vector<const char*> arguments) {
  FileDescriptor out(::memfd_create("out", MFD_CLOEXEC));
  FileDescriptor err(::memfd_create("err", MFD_CLOEXEC));
  auto environment = [](std::string_view) -> std::optional<std::string_view> {
    return std::nullopt;
  };
  CheckOutcome outcome;
  outcome.status = RunRegpruneCheck(arguments, environment, files, {out.get(), err.get()});
  outcome.out = ContentsOf(out.get());
  outcome.err = ContentsOf(err.get());
  return outcome;
}

InMemoryFileSystem Tree() {
  InMemoryFileSystem files;
  files.AddDirectory("mem");
  files.AddFile("mem/rules.yaml", kRules);
  files.AddFile("mem/a.cu", "f(a, 1)\n");
  files.AddFile("mem/b.cu", "g(a, 1)\n");
  return files;
}

TEST(RunCheck, ReadsTheRuleFileThroughTheFileSystem) {
  InMemoryFileSystem files = Tree();
  CheckOutcome r = RunOn(files, {"mem/none.yaml"});
  EXPECT_EQ(r.status, kExitUsage);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "regprune-check: read json file error: open mem/none.yaml: no such file or "
            "directory\n");

  r = RunOn(files, {"mem/rules.yaml"});
  EXPECT_EQ(r.status, kExitClean) << r.err;
  EXPECT_EQ(r.out, "rule file: mem/rules.yaml\n");
}

TEST(RunCheck, ChecksAndWritesFilesThroughTheFileSystem) {
  InMemoryFileSystem files = Tree();
  CheckOutcome r =
      RunOn(files, {"mem/rules.yaml", "mem/a.cu", "mem/missing.cu", "mem/b.cu"});
  EXPECT_EQ(r.status, kExitFindings) << r.err;
  EXPECT_EQ(r.out,
            "rule file: mem/rules.yaml\n"
            "mem/a.cu:1:4: rule 1 cuts \", 1\"\n"
            "mem/missing.cu: error: read file error: open mem/missing.cu: no such file or "
            "directory\n"
            "rule 1 (line 2): 1 spans selected, 1 cuts, 3 bytes removed\n"
            "1 of 3 files would change, 1 cuts, 3 bytes removed, 1 failed\n");
  EXPECT_EQ(files.Contents("mem/a.cu"), "f(a, 1)\n");

  // Named twice, a file is checked and written once.
  r = RunOn(files, {"--write", "mem/rules.yaml", "mem/a.cu", "mem/b.cu", "mem/a.cu"});
  EXPECT_EQ(r.status, kExitClean) << r.err;
  EXPECT_EQ(r.out,
            "rule file: mem/rules.yaml\n"
            "mem/a.cu:1:4: rule 1 cuts \", 1\"\n"
            "rule 1 (line 2): 1 spans selected, 1 cuts, 3 bytes removed\n"
            "1 of 2 files would change, 1 cuts, 3 bytes removed, 1 written, 0 failed\n");
  EXPECT_EQ(files.Contents("mem/a.cu"), "f(a)\n");
  EXPECT_EQ(files.Contents("mem/b.cu"), "g(a, 1)\n");
}

// A directory is walked in the file system given: hidden entries left out,
// each directory's entries in byte order of their names.
TEST(RunCheck, WalksDirectoriesThroughTheFileSystem) {
  InMemoryFileSystem files = Tree();
  files.AddDirectory("mem/.git");
  files.AddFile("mem/.git/c.cu", "f(c, 1)\n");
  files.AddFile("mem/.d.cu", "f(d, 1)\n");
  files.AddDirectory("mem/sub");
  files.AddFile("mem/sub/e.cu", "f(e, 1)\n");
  files.AddFile("mem/sub/notes.txt", "f(n, 1)\n");
  CheckOutcome r = RunOn(files, {"mem/rules.yaml", "mem/"});
  EXPECT_EQ(r.status, kExitClean) << r.err;
  EXPECT_EQ(r.out,
            "rule file: mem/rules.yaml\n"
            "mem/a.cu:1:4: rule 1 cuts \", 1\"\n"
            "mem/sub/e.cu:1:4: rule 1 cuts \", 1\"\n"
            "rule 1 (line 2): 2 spans selected, 2 cuts, 6 bytes removed\n"
            "2 of 3 files would change, 2 cuts, 6 bytes removed\n");
}

}  // namespace
}  // namespace regprune::check
