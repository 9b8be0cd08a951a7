/*
 * Walks the named paths and gathers the files to check, each with an optional error text, and
 * reads NUL-separated file lists. FindFiles walks each named directory depth-first with an
 * explicit stack. ReadDirectory gives Walk each directory's subdirectories and its regular files
 * with a wanted suffix, sorted by name. Every other named path passes straight through.
 * SplitFileList and ReadFileList turn a list read from a file or standard input into the same kind
 * of entries.
 */
#include "file_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "file_errors.h"
#include "file_io.h"

namespace regprune::check {
namespace {

// Lets unique_ptr call closedir, which also closes the descriptor that fdopendir took over.
struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

bool HasSuffix(std::string_view name, const std::vector<std::string>& suffixes) {
  return std::ranges::any_of(suffixes, [name](const std::string& suffix) {
    // The name must be longer than the suffix, so "a.cu" matches ".cu" but a bare ".cu" would not.
    return name.size() > suffix.size() && name.ends_with(suffix);
  });
}

// "." and "./" give their entries' names alone, as git and find users expect.
std::string Join(const std::string& directory, std::string_view name) {
  // Join(".", "a.cu") is "a.cu", and both Join("src", "a.cu") and Join("src/", "a.cu") are
  // "src/a.cu".
  if (directory == "." || directory == "./") return std::string(name);
  std::string path = directory;
  if (!path.ends_with('/')) path += '/';
  path.append(name);
  return path;
}

struct Entry {
  std::string name;
  bool directory;
};

// The entries of `path` worth looking at, sorted; symbolic links and what is
// neither a directory nor a regular file are left out.
Result<std::vector<Entry>> ReadDirectory(const std::string& path,
                                         const std::vector<std::string>& suffixes) {
  // O_DIRECTORY makes a non-directory fail here, and O_CLOEXEC keeps the descriptor out of
  // programs the process starts.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error{FileErrorText("open", path, errno)};
  Directory directory(::fdopendir(fd));  // which owns fd once it is made
  // A failed fdopendir leaves fd unowned, so it is closed by hand, after errno is saved, since
  // close may change it.
  if (!directory) {
    const int error = errno;
    ::close(fd);
    return Error{FileErrorText("open", path, error)};
  }
  // Lets fstatat look names up in this directory rather than the current one.
  const int dir_fd = ::dirfd(directory.get());
  std::vector<Entry> entries;
  for (;;) {
    // readdir returns null both at the end and on error; clearing errno first tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) {
      if (errno != 0) return Error{FileErrorText("read", path, errno)};
      break;
    }
    const std::string_view name = entry->d_name;
    // Skips ".", "..", and every hidden file or directory.
    if (name.starts_with('.')) continue;
    unsigned char type = entry->d_type;
    // Where the file system gives no type, fstatat without following links decides, so symbolic
    // links stay out here as well; an entry gone meanwhile is skipped.
    if (type == DT_UNKNOWN) {
      struct stat status;
      if (::fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      entries.push_back({std::string(name), true});
    } else if (type == DT_REG && HasSuffix(name, suffixes)) {
      entries.push_back({std::string(name), false});
    }
  }
  std::ranges::sort(entries, {}, &Entry::name);
  return entries;
}

void Walk(const std::string& root, const std::vector<std::string>& suffixes,
          std::vector<FoundFile>& out) {
  // Directories still to read, the next one last; a stack, not recursion, so
  // a deep tree cannot exhaust the stack.
  struct Pending {
    std::string path;
    bool directory;
  };
  std::vector<Pending> pending = {{root, true}};
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    if (!next.directory) {
      out.push_back({std::move(next.path), std::nullopt});
      continue;
    }
    auto entries = ReadDirectory(next.path, suffixes);
    if (!entries.ok()) {
      // An unreadable directory becomes an entry carrying its error text, and the walk goes on
      // with its siblings.
      out.push_back({next.path, entries.error().text});
      continue;
    }
    // Pushed in reverse so the smallest name is popped first: for entries "a" (a directory) and
    // "b.cu", all of a's contents come out before b.cu.
    for (auto entry = entries.value().rbegin(); entry != entries.value().rend(); ++entry) {
      pending.push_back({Join(next.path, entry->name), entry->directory});
    }
  }
}

}  // namespace

std::vector<FoundFile> FindFiles(const std::vector<std::string>& paths,
                                 const std::vector<std::string>& suffixes) {
  std::vector<FoundFile> found;
  for (const std::string& path : paths) {
    struct stat status;
    // A directory named through a symbolic link is walked: it was named.
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      Walk(path, suffixes, found);
    } else {
      // Missing paths and non-directories are passed on as named, with no error and no suffix
      // check.
      found.push_back({path, std::nullopt});
    }
  }
  return found;
}

std::vector<FoundFile> SplitFileList(std::string_view list) {
  std::vector<FoundFile> found;
  while (!list.empty()) {
    // find gives npos when no NUL is left, so min makes the rest of the list the last name.
    const std::size_t end = std::min(list.find('\0'), list.size());
    if (end == 0) {
      found.push_back({"", "invalid zero-length file name"});
    } else {
      found.push_back({std::string(list.substr(0, end)), std::nullopt});
    }
    // Steps over the NUL. On "a\0b" it removes 2, then 1, so a trailing NUL adds no empty name.
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return found;
}

Result<std::string> ReadFileList(const std::string& path) {
  // "-" means the list comes from standard input.
  if (path != "-") {
    auto contents = ReadWholeFile(path);
    if (!contents.ok()) return contents.error();
    return std::move(contents.value().bytes);
  }
  std::string list;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // A read cut short by a signal is retried; zero bytes read means end of input.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{FileErrorText("read", "standard input", errno)};
    if (n == 0) return list;
    list.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace regprune::check
