#include "file_search.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

#include "file_errors.h"

namespace files {
namespace {

bool HasSuffix(std::string_view name, const std::vector<std::string>& suffixes) {
  return std::ranges::any_of(suffixes, [name](const std::string& suffix) {
    return name.size() > suffix.size() && name.ends_with(suffix);
  });
}

// "." and "./" give their entries' names alone, as git and find users expect.
std::string Join(const std::string& directory, std::string_view name) {
  if (directory == "." || directory == "./") return std::string(name);
  std::string path = directory;
  if (!path.ends_with('/')) path += '/';
  path.append(name);
  return path;
}

// The files git takes from the directory walked, by their paths inside it;
// without a listing, every file.
class TakenFiles {
 public:
  explicit TakenFiles(std::optional<std::vector<std::string>> sorted)
      : listed_(sorted.has_value()) {
    if (sorted) sorted_ = std::move(*sorted);
  }

  bool File(std::string_view path) const {
    return !listed_ || std::ranges::binary_search(sorted_, path, std::less<>());
  }
  // Whether any file taken lies under the directory `path` ("" for the top).
  bool Under(std::string_view path) const {
    if (!listed_ || path.empty()) return true;
    const std::string prefix = std::string(path) + '/';
    auto first = std::ranges::lower_bound(sorted_, prefix, std::less<>());
    return first != sorted_.end() && first->starts_with(prefix);
  }

 private:
  bool listed_;
  std::vector<std::string> sorted_;
};

// A path inside the top of the walk, which itself is "".
std::string Inside(const std::string& directory, std::string_view name) {
  return directory.empty() ? std::string(name) : directory + '/' + std::string(name);
}

struct Entry {
  std::string name;
  bool directory;
  bool special = false;  // passed over with a note
};

// The entries of `path` worth looking at, sorted; hidden entries, symbolic
// links and what git would not take are left out. A FIFO, socket or device
// named as a source file is kept, to be passed over with a note. `inside`
// is `path` relative to the top of the walk.
Result<std::vector<Entry>> ReadDirectory(const std::string& path, const std::string& inside,
                                         const std::vector<std::string>& suffixes,
                                         const TakenFiles& taken, FileSystem& files) {
  auto listed = files.ReadDirectory(path);
  if (!listed.ok()) return listed.error();
  std::vector<Entry> entries;
  for (DirectoryEntry& entry : listed.value()) {
    if (entry.name.starts_with('.')) continue;
    const std::string relative = Inside(inside, entry.name);
    if (entry.kind == EntryKind::kDirectory) {
      if (taken.Under(relative)) entries.push_back({std::move(entry.name), true});
    } else if ((entry.kind == EntryKind::kRegularFile || entry.kind == EntryKind::kSpecial) &&
               HasSuffix(entry.name, suffixes) && taken.File(relative)) {
      entries.push_back({std::move(entry.name), false, entry.kind == EntryKind::kSpecial});
    }
  }
  std::ranges::sort(entries, {}, &Entry::name);
  return entries;
}

void Walk(const std::string& root, const std::vector<std::string>& suffixes,
          const TakenFiles& taken, FileSystem& files, std::vector<FoundFile>& out) {
  // Directories still to read, the next one last; a stack, not recursion, so
  // a deep tree cannot exhaust the stack.
  struct Pending {
    std::string path;
    std::string inside;  // the path relative to `root`
    bool directory;
    bool special = false;
  };
  std::vector<Pending> pending = {{root, "", true}};
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    if (next.special) {
      out.push_back({std::move(next.path), std::nullopt, "not a regular file"});
      continue;
    }
    if (!next.directory) {
      out.push_back({std::move(next.path), std::nullopt, std::nullopt,
                     PathBelow{root, std::move(next.inside)}});
      continue;
    }
    auto entries = ReadDirectory(next.path, next.inside, suffixes, taken, files);
    if (!entries.ok()) {
      out.push_back({next.path, entries.error().text});
      continue;
    }
    for (auto entry = entries.value().rbegin(); entry != entries.value().rend(); ++entry) {
      pending.push_back({Join(next.path, entry->name), Inside(next.inside, entry->name),
                         entry->directory, entry->special});
    }
  }
}

}  // namespace

std::vector<FoundFile> FindFiles(const std::vector<std::string>& paths,
                                 const std::vector<std::string>& suffixes, FileSystem& files,
                                 const WalkOptions& walk) {
  std::vector<FoundFile> found;
  for (const std::string& path : paths) {
    // A directory named through a symbolic link is walked: it was named.
    if (files.IsDirectory(path)) {
      TakenFiles taken(walk.git ? walk.git->Taken(path) : std::nullopt);
      Walk(path, suffixes, taken, files, found);
    } else {
      found.push_back({path, std::nullopt});
    }
  }
  return found;
}

std::vector<FoundFile> SplitFileList(std::string_view list) {
  std::vector<FoundFile> found;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find('\0'), list.size());
    if (end == 0) {
      found.push_back({"", "invalid zero-length file name"});
    } else {
      found.push_back({std::string(list.substr(0, end)), std::nullopt});
    }
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return found;
}

Result<std::string> ReadFileList(const std::string& path, FileSystem& files) {
  if (path != "-") {
    auto contents = files.ReadFile(path);
    if (!contents.ok()) return contents.error();
    return std::move(contents.value().bytes);
  }
  std::string list;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{FileErrorText("read", "standard input", errno)};
    if (n == 0) return list;
    list.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace files
