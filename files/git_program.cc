#include "git_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "file_descriptor.h"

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

}  // namespace

std::optional<std::vector<std::string>> GitProgram::Taken(const std::string& directory) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  common::FileDescriptor reader(ends[0]);
  common::FileDescriptor writer(ends[1]);

  SpawnActions actions;
  if (!actions.ok() ||
      ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) !=
          0 ||
      ::posix_spawn_file_actions_adddup2(actions.get(), writer.get(), STDOUT_FILENO) != 0 ||
      ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0) !=
          0) {
    return std::nullopt;
  }
  // The paths are read as git stores them: -z keeps them unquoted. A
  // listing needs no file-system monitor, and the one a repository's
  // configuration names would be one more program run on the user's behalf.
  std::string arguments[] = {"git", "-c", "core.fsmonitor=false", "-C", directory, "ls-files", "-z",
                             "-c",  "-o", "--exclude-standard"};
  char* argv[std::size(arguments) + 1] = {};
  for (std::size_t i = 0; i < std::size(arguments); ++i) argv[i] = arguments[i].data();

  pid_t child = -1;
  if (::posix_spawnp(&child, "git", actions.get(), nullptr, argv, environ) != 0) {
    return std::nullopt;  // no git to ask: the walk takes everything
  }
  writer = common::FileDescriptor();  // the child's end alone stays open
  std::optional<std::string> listing = ReadAll(reader.get());
  reader = common::FileDescriptor();
  if (!ExitedCleanly(child) || !listing) return std::nullopt;
  return SplitNames(*listing);
}

}  // namespace files
