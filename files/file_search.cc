#include "file_search.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <utility>

#include "file_errors.h"

namespace files {
namespace {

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
struct Listed {
  std::vector<Entry> entries;
  std::shared_ptr<const OpenedDirectory> opened;
};
Result<Listed> ReadDirectory(const std::string& path, const PathBelow& below,
                             const std::vector<std::string>& suffixes, const TakenFiles& taken,
                             FileSystem& files) {
  auto listed = files.ReadDirectoryBelow(below, path);
  if (!listed.ok()) return listed.error();
  const std::string& inside = below.inside;
  Listed result{{}, std::move(listed.value().opened)};
  std::vector<Entry>& entries = result.entries;
  for (DirectoryEntry& entry : listed.value().entries) {
    if (entry.name.starts_with('.')) continue;
    const std::string relative = Inside(inside, entry.name);
    if (entry.kind == EntryKind::kDirectory) {
      if (taken.Under(relative)) entries.push_back({std::move(entry.name), true});
    } else if ((entry.kind == EntryKind::kRegularFile || entry.kind == EntryKind::kSpecial) &&
               EndsInSuffix(entry.name, suffixes) && taken.File(relative)) {
      entries.push_back({std::move(entry.name), false, entry.kind == EntryKind::kSpecial});
    }
  }
  std::ranges::sort(entries, {}, &Entry::name);
  return result;
}

// Directories still to read, and files found, the next one last; a stack,
// not recursion, so a deep tree cannot exhaust the stack.
struct Pending {
  std::string path;
  std::string inside;  // the path relative to the directory named
  bool directory;
  bool special = false;  // a FIFO, socket or device: passed over with a note
  // The directory it was found in, as read: it is opened from there.
  std::shared_ptr<const OpenedDirectory> parent = nullptr;
};

// A directory named, with what git takes from it.
struct Root {
  std::string path;
  TakenFiles taken;
};

}  // namespace

bool EndsInSuffix(std::string_view path, const std::vector<std::string>& suffixes) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return std::ranges::any_of(suffixes, [name](const std::string& suffix) {
    return name.size() > suffix.size() && name.ends_with(suffix);
  });
}

struct FileWalk::State {
  std::vector<std::string> suffixes;
  FileSystem* files;
  /// What was named, each with its root when it is a directory.
  std::vector<FoundFile> named;
  std::vector<std::optional<Root>> roots;
  std::size_t next_named = 0;
  /// Of the directory named being walked.
  std::vector<Pending> pending;
  std::size_t walking = 0;
};

FileWalk::FileWalk(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileWalk::FileWalk(FileWalk&&) noexcept = default;
FileWalk& FileWalk::operator=(FileWalk&&) noexcept = default;
FileWalk::~FileWalk() = default;

Result<FileWalk> FileWalk::Start(std::vector<FoundFile> named, std::vector<std::string> suffixes,
                                 FileSystem& files, const WalkOptions& walk) {
  auto state = std::make_unique<State>();
  state->suffixes = std::move(suffixes);
  state->files = &files;
  std::vector<std::string> notes;
  for (const FoundFile& entry : named) {
    // A directory named through a symbolic link is walked: it was named.
    if (entry.error || entry.passed_over || !files.IsDirectory(entry.path)) {
      state->roots.emplace_back();
      continue;
    }
    std::optional<std::vector<std::string>> taken;
    if (walk.git) {
      Result<GitListing> listing = walk.git->Taken(entry.path);
      if (!listing.ok()) return listing.error();
      taken = std::move(listing.value().taken);
      if (listing.value().note && std::ranges::find(notes, *listing.value().note) == notes.end()) {
        notes.push_back(std::move(*listing.value().note));
      }
    }
    state->roots.emplace_back(Root{entry.path, TakenFiles(std::move(taken))});
  }
  state->named = std::move(named);
  FileWalk result(std::move(state));
  result.notes_ = std::move(notes);
  return result;
}

std::optional<FoundFile> FileWalk::Next() {
  State& s = *state_;
  for (;;) {
    if (s.pending.empty()) {
      if (s.next_named == s.named.size()) return std::nullopt;
      const std::size_t at = s.next_named++;
      if (!s.roots[at]) return std::move(s.named[at]);
      s.walking = at;
      s.pending.push_back({s.roots[at]->path, "", true});
    }
    Pending next = std::move(s.pending.back());
    s.pending.pop_back();
    if (next.special) return FoundFile{std::move(next.path), std::nullopt, "not a regular file"};
    PathBelow below{s.roots[s.walking]->path, std::move(next.inside), std::move(next.parent)};
    if (!next.directory) {
      return FoundFile{std::move(next.path), std::nullopt, std::nullopt, std::move(below)};
    }
    auto listed = ReadDirectory(next.path, below, s.suffixes, s.roots[s.walking]->taken, *s.files);
    if (!listed.ok()) return FoundFile{std::move(next.path), listed.error().text};
    const std::vector<Entry>& entries = listed.value().entries;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      s.pending.push_back({Join(next.path, entry->name), Inside(below.inside, entry->name),
                           entry->directory, entry->special, listed.value().opened});
    }
  }
}

std::vector<FoundFile> Named(const std::vector<std::string>& paths) {
  std::vector<FoundFile> named;
  named.reserve(paths.size());
  for (const std::string& path : paths) named.push_back({path, std::nullopt});
  return named;
}

Result<FoundFiles> FindFiles(const std::vector<std::string>& paths,
                             const std::vector<std::string>& suffixes, FileSystem& files,
                             const WalkOptions& walk) {
  auto started = FileWalk::Start(Named(paths), suffixes, files, walk);
  if (!started.ok()) return started.error();
  FoundFiles found;
  found.notes = started.value().notes();
  while (std::optional<FoundFile> file = started.value().Next()) {
    found.files.push_back(std::move(*file));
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
