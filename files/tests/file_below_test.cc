// Reading and replacing files on the real file system where a tree may
// change under the run: no link below the path named is followed, only
// regular files are replaced, and FIFOs and pipes are read as cat reads them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "file_descriptor.h"
#include "file_io.h"
#include "file_place.h"
#include "file_search.h"
#include "real_file_system.h"
#include "replacement_file.h"
#include "testing/scratch_directory.h"

namespace files {
namespace {

namespace fs = std::filesystem;

class FilesBelow : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.Write("tree/b/x.cu", "inside\n");
    scratch_.Write("tree/top.cu", "top\n");
    scratch_.Write("outside/x.cu", "outside\n");
    scratch_.Write("outside/top.cu", "outside top\n");
  }
  std::string P(const std::string& name) const { return scratch_.Path(name); }
  // As a racing user does: the directory renamed aside, a link in its place.
  void SwapForLink(const std::string& directory, const std::string& target) {
    fs::rename(P(directory), P(directory + "-aside"));
    fs::create_directory_symlink(target, P(directory));
  }

  common::testing::ScratchDirectory scratch_{"files-below"};
  RealFileSystem files_;
};

TEST_F(FilesBelow, ReadsAndReplacesBelowARootNamedThroughALink) {
  // The path named may hold links: it is taken as named.
  fs::create_directory_symlink(P("tree"), P("named"));
  const PathBelow below{P("named"), "b/x.cu"};
  auto read = files_.ReadFileBelow(below, "named/b/x.cu");
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(read.value().bytes, "inside\n");
  EXPECT_TRUE(read.value().regular);
  ASSERT_TRUE(files_.ReplaceFileContentsBelow(below, "named/b/x.cu", "new\n").ok());
  EXPECT_EQ(scratch_.Read("tree/b/x.cu"), "new\n");
}

TEST_F(FilesBelow, ALinkThatAppearsBelowTheRootIsNeverFollowed) {
  struct Case {
    const char* swapped;  // what becomes a link to the outside
    const char* target;
    PathBelow below;
    const char* path;
  };
  const Case cases[] = {
      {"tree/b", "../outside", {"", "b/x.cu"}, "tree/b/x.cu"},
      {"tree/top.cu", "../outside/top.cu", {"", "top.cu"}, "tree/top.cu"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.swapped);
    c.below.root = P("tree");
    if (fs::is_directory(P(c.swapped))) {
      SwapForLink(c.swapped, c.target);
    } else {
      fs::remove(P(c.swapped));
      fs::create_symlink(c.target, P(c.swapped));
    }
    const std::string expected =
        std::string(c.path) + ": a symbolic link below the path named, which is not followed";
    auto read = files_.ReadFileBelow(c.below, c.path);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().text, "open " + expected);
    auto replaced = files_.ReplaceFileContentsBelow(c.below, c.path, "changed\n");
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.error().text, "open " + expected);
  }
  EXPECT_EQ(scratch_.Read("outside/x.cu"), "outside\n");
  EXPECT_EQ(scratch_.Read("outside/top.cu"), "outside top\n");
}

// The walk holds each directory it read: a file it found is read and
// replaced there, whatever has been put at its path since, and a directory
// it has yet to read that became a link is reported, never listed.
TEST_F(FilesBelow, AWalkReadsFromTheDirectoriesItOpenedNotTheirPathsAgain) {
  scratch_.Write("tree/c/y.cu", "c\n");
  scratch_.Write("outside/y.cu", "outside y\n");
  Result<FileWalk> walk = FileWalk::Start(Named({P("tree")}), {".cu"}, files_);
  ASSERT_TRUE(walk.ok());
  std::optional<FoundFile> x = walk.value().Next();
  ASSERT_TRUE(x && x->below) << (x && x->error ? *x->error : "");
  EXPECT_EQ(x->path, P("tree/b/x.cu"));
  SwapForLink("tree/b", "../outside");
  SwapForLink("tree/c", "../outside");

  auto read = files_.ReadFileBelow(*x->below, x->path);
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(read.value().bytes, "inside\n");
  ASSERT_TRUE(files_.ReplaceFileContentsBelow(*x->below, x->path, "new\n").ok());
  EXPECT_EQ(scratch_.Read("tree/b-aside/x.cu"), "new\n");

  std::optional<FoundFile> c = walk.value().Next();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->path, P("tree/c"));
  EXPECT_EQ(c->error, "open " + P("tree/c") +
                          ": a symbolic link below the path named, which is not followed");
  std::optional<FoundFile> top = walk.value().Next();
  ASSERT_TRUE(top);
  EXPECT_EQ(top->path, P("tree/top.cu"));
  EXPECT_FALSE(walk.value().Next());
  EXPECT_EQ(scratch_.Read("outside/x.cu"), "outside\n");
}

TEST_F(FilesBelow, WithoutOpenat2ADirectoryIsOpenedANameAtATimeNoLinkFollowed) {
  scratch_.Write("tree/c/d/e.cu", "deep\n");
  fs::create_directory_symlink("../outside", P("tree/c/link"));
  common::FileDescriptor root(::open(P("tree").c_str(), O_PATH | O_DIRECTORY));
  ASSERT_TRUE(root.valid());
  struct Case {
    const char* inside;
    int error;  // 0 where it opens
  };
  for (const Case c : {Case{"c/d", 0}, Case{"c//d", 0}, Case{"c/link", ELOOP},
                       Case{"c/link/x", ELOOP}, Case{"c/none", ENOENT},
                       Case{"c/d/e.cu", ENOTDIR}}) {
    SCOPED_TRACE(c.inside);
    errno = 0;
    common::FileDescriptor opened(OpenDirectoryBelowByNames(root.get(), c.inside));
    const int error = errno;
    EXPECT_EQ(opened.valid(), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST_F(FilesBelow, OnlyARegularFileIsReplaced) {
  ASSERT_EQ(::mkfifo(P("tree/f.cu").c_str(), 0644), 0);
  for (auto replace : {+[](FileSystem& f, const std::string& root) {
                         return f.ReplaceFileContentsBelow({root, "f.cu"}, "tree/f.cu", "x");
                       },
                       +[](FileSystem& f, const std::string& root) {
                         return f.ReplaceFileContents(root + "/f.cu", "x");
                       }}) {
    auto replaced = replace(files_, P("tree"));
    ASSERT_FALSE(replaced.ok());
    EXPECT_TRUE(replaced.error().text.ends_with("f.cu: not a regular file"))
        << replaced.error().text;
    struct stat info;
    ASSERT_EQ(::lstat(P("tree/f.cu").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
}

TEST_F(FilesBelow, AFifoIsReadAsCatReadsItOrWithoutWaitingForAWriter) {
  // A read that blocked for good would end the test here instead of hanging.
  ::alarm(20);
  const std::string fifo = P("tree/f.cu");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  RealFileSystem not_waiting(FifoReading::kNoWaiting);
  auto empty = not_waiting.ReadFile(fifo);
  ASSERT_TRUE(empty.ok()) << empty.error().text;
  EXPECT_EQ(empty.value().bytes, "");
  EXPECT_FALSE(empty.value().regular);

  // Not waiting still reads what a writer left while a reader held it open.
  const int holder = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  const int writer = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "k(a, 0);\n", 9), 9);
  ::close(writer);
  auto read = not_waiting.ReadFileBelow({P("tree"), "f.cu"}, "tree/f.cu");
  ::close(holder);
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(read.value().bytes, "k(a, 0);\n");

  // As cat does, the default waits for a writer that comes later.
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) {
      (void)!::write(fd, "late\n", 5);
      ::close(fd);
    }
  });
  auto waited = files_.ReadFile(fifo);
  later.join();
  ::alarm(0);
  ASSERT_TRUE(waited.ok()) << waited.error().text;
  EXPECT_EQ(waited.value().bytes, "late\n");
}

TEST_F(FilesBelow, APipeIsReadWholeThroughDevFdAsCatReadsIt) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  std::string sent;
  for (int i = 0; i < 1000; ++i) sent += "f(a, " + std::to_string(i) + ")\n";
  ASSERT_LT(sent.size(), 65536u);  // fits the pipe's buffer: no writer thread
  ASSERT_EQ(::write(pipe_ends[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  ::close(pipe_ends[1]);
  auto read = files_.ReadFile("/dev/fd/" + std::to_string(pipe_ends[0]));
  ::close(pipe_ends[0]);
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(read.value().bytes, sent);
  EXPECT_FALSE(read.value().regular);
  EXPECT_FALSE(read.value().source.entry.has_value());
}

}  // namespace
}  // namespace files
