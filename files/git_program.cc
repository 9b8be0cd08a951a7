#include "git_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "file_descriptor.h"
#include "file_errors.h"

extern char** environ;

namespace files {
namespace {

// The file actions of a spawn, released however the spawn ends.
class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

// Everything `fd` gives until its end; nothing when a read fails.
std::optional<std::string> ReadAll(int fd) {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// Whether the child ended by exiting with status 0.
bool ExitedCleanly(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// NUL-terminated names; an untracked repository nested in the tree is
// listed as "name/" and holds nothing git takes.
std::vector<std::string> SplitNames(std::string_view listing) {
  std::vector<std::string> names;
  while (!listing.empty()) {
    const std::size_t end = std::min(listing.find('\0'), listing.size());
    const std::string_view name = listing.substr(0, end);
    if (!name.empty() && !name.ends_with('/')) names.emplace_back(name);
    listing.remove_prefix(std::min(end + 1, listing.size()));
  }
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The top of the work tree holding `directory`: the nearest directory at or
// above it with a `.git` entry (a directory, or the file of a linked work
// tree or submodule). Nothing when there is none, or `directory` is no
// directory.
std::optional<std::string> Resolved(const std::string& directory) {
  char* resolved = ::realpath(directory.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string path = resolved;
  ::free(resolved);
  return path;
}

std::optional<std::string> WorkTreeTop(const std::string& directory) {
  std::optional<std::string> resolved = Resolved(directory);
  if (!resolved) return std::nullopt;
  std::string path = std::move(*resolved);
  for (;;) {
    struct stat entry;
    if (::lstat((path == "/" ? "/.git" : path + "/.git").c_str(), &entry) == 0) return path;
    if (path == "/") return std::nullopt;
    const std::size_t slash = path.rfind('/');
    path.resize(slash == 0 ? 1 : slash);
  }
}

// The line of git's message that says why ("detected dubious ownership in
// repository at '/src'"), without git's "fatal: ".
std::string FirstLine(std::string_view message) {
  while (!message.empty()) {
    const std::size_t end = std::min(message.find('\n'), message.size());
    std::string_view line = message.substr(0, end);
    message.remove_prefix(std::min(end + 1, message.size()));
    if (line.starts_with("fatal: ")) line.remove_prefix(7);
    if (line.starts_with("error: ")) line.remove_prefix(7);
    if (!line.empty()) return std::string(line);
  }
  return "it exited with a failure and no message";
}

// git's standard error, written to an anonymous file: read once git is done,
// so that a long message cannot stall git while its listing is read.
common::FileDescriptor MessageFile() {
  return common::FileDescriptor(::memfd_create("git-stderr", MFD_CLOEXEC));
}

std::optional<std::string> ReadMessage(int fd) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
  return ReadAll(fd);
}

}  // namespace

Result<GitListing> GitProgram::Taken(const std::string& directory) {
  const std::optional<std::string> top = WorkTreeTop(directory);
  // Outside every work tree, whatever git could say is not asked for.
  if (!top) return GitListing{};
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return Error{FileErrorText("list the files git takes from", directory, errno)};
  }
  common::FileDescriptor reader(ends[0]);
  common::FileDescriptor writer(ends[1]);
  common::FileDescriptor message = MessageFile();

  SpawnActions actions;
  if (!message.valid() || !actions.ok() ||
      ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) !=
          0 ||
      ::posix_spawn_file_actions_adddup2(actions.get(), writer.get(), STDOUT_FILENO) != 0 ||
      ::posix_spawn_file_actions_adddup2(actions.get(), message.get(), STDERR_FILENO) != 0) {
    return Error{FileErrorText("list the files git takes from", directory, errno)};
  }
  // The paths are read as git stores them: -z keeps them unquoted. A
  // listing needs no file-system monitor, and the one a repository's
  // configuration names would be one more program run on the user's behalf.
  std::string arguments[] = {"git", "-c", "core.fsmonitor=false", "-C", directory, "ls-files", "-z",
                             "-c",  "-o", "--exclude-standard"};
  char* argv[std::size(arguments) + 1] = {};
  for (std::size_t i = 0; i < std::size(arguments); ++i) argv[i] = arguments[i].data();

  pid_t child = -1;
  if (const int failed = ::posix_spawnp(&child, "git", actions.get(), nullptr, argv, environ);
      failed != 0) {
    if (failed != ENOENT && failed != EACCES) {
      return Error{FileErrorText("start git for", directory, failed)};
    }
    return GitListing{std::nullopt, "git is not installed: the walk of " + *top +
                                        " takes every file, whatever its ignore rules leave out"};
  }
  writer = common::FileDescriptor();  // the child's end alone stays open
  std::optional<std::string> listing = ReadAll(reader.get());
  reader = common::FileDescriptor();
  if (ExitedCleanly(child) && listing) return GitListing{SplitNames(*listing), std::nullopt};

  std::string text = "git cannot list the files of " + directory + ": " +
                     FirstLine(ReadMessage(message.get()).value_or("")) +
                     "; if the repository is yours to trust, `git config --global --add "
                     "safe.directory " +
                     *top + "` lets git list it";
  if (!walk_every_file_.empty()) text += ", or " + walk_every_file_ + " walks every file";
  return Error{std::move(text)};
}

std::optional<WorkTreePlace> GitProgram::CurrentPlace() {
  const std::optional<std::string> here = Resolved(".");
  const std::optional<std::string> top = WorkTreeTop(".");
  if (!here || !top) return std::nullopt;
  if (*here == *top) return WorkTreePlace{*top, ""};
  return WorkTreePlace{*top, here->substr(*top == "/" ? 1 : top->size() + 1)};
}

}  // namespace files
