/*
 * Holds a file system in memory, behind the FileSystem interface: files map a path to bytes and an
 * inode, directories map a path to an inode, and both draw numbers from next_inode_, with one
 * device for all. A path's parent and name are split at its last slash, so paths match only as
 * given. Replacing a file gives it a new inode, as a rename over it would, while writing over
 * another file keeps its inode. The Below methods ignore the PathBelow and use the plain path.
 * Paths read and written are recorded for callers to inspect.
 */
#include "in_memory_file_system.h"

#include <cerrno>
#include <utility>

#include "file_errors.h"

namespace files {
namespace {

// Every identity shares this device, so identities differ only by inode.
constexpr dev_t kDevice = 1;
// The identity of the top directory, the empty path, which directories_ never holds.
constexpr ino_t kTopInode = 1;

// "a/b.cu" gives "a", while "b.cu" and "/b.cu" both give "", the top.
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "a/b.cu" gives "b.cu"; "a/" gives "".
std::string LastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops one trailing slash: "a/" becomes "a", but "/" stays "/".
std::string WithoutTrailingSlash(const std::string& path) {
  return path.size() > 1 && path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
}

}  // namespace

// Adding over an existing path gives it a fresh inode, which is how a replacement is shown as a
// new file.
void InMemoryFileSystem::AddFile(const std::string& path, std::string bytes) {
  const std::lock_guard lock(*mutex_);
  files_[path] = File{std::move(bytes), next_inode_++};
}

void InMemoryFileSystem::AddDirectory(const std::string& path) {
  const std::lock_guard lock(*mutex_);
  // Each directory on the way is one too, so a walk from the top finds it.
  for (std::string directory = path; !directory.empty(); directory = ParentOf(directory)) {
    // Only missing directories are numbered, so adding "a/b" after "a" keeps the identity "a" had.
    if (!directories_.contains(directory)) directories_[directory] = next_inode_++;
  }
}

std::optional<std::string> InMemoryFileSystem::Contents(const std::string& path) const {
  const std::lock_guard lock(*mutex_);
  auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return found->second.bytes;
}

std::vector<std::string> InMemoryFileSystem::ReadPaths() const {
  const std::lock_guard lock(*mutex_);
  return read_paths_;
}

std::vector<std::string> InMemoryFileSystem::WrittenPaths() const {
  const std::lock_guard lock(*mutex_);
  return written_paths_;
}

// Takes no lock and checks only the directories above `path`, not `path` itself. For "f/x" with
// "f" a file, it gives ENOTDIR. For "a/b/c" with nothing present, "a" gives 0, so "a/b" gives
// ENOENT, and "a/b/c" gives that ENOENT too.
int InMemoryFileSystem::OpenError(const std::string& path) const {
  const std::string parent = ParentOf(path);
  if (parent.empty() || directories_.contains(parent)) return 0;
  if (files_.contains(parent)) return ENOTDIR;
  // A file further up says "not a directory" all the same.
  const int above = OpenError(parent);
  return above != 0 ? above : ENOENT;
}

FileIdentity InMemoryFileSystem::DirectoryIdentity(const std::string& directory) const {
  // The directory must exist or be "", since the map's at() throws on an unknown key.
  return FileIdentity{kDevice, directory.empty() ? kTopInode : directories_.at(directory)};
}

EntryIdentity InMemoryFileSystem::EntryOf(const std::string& path) const {
  // The same name in the same directory gives an equal entry even after the file there has a new
  // inode.
  return EntryIdentity{DirectoryIdentity(ParentOf(path)), LastComponent(path)};
}

Result<FileContents> InMemoryFileSystem::ReadFile(const std::string& path) {
  const std::lock_guard lock(*mutex_);
  // Recorded before any check, so failed reads are listed as well.
  read_paths_.push_back(path);
  if (directories_.contains(path)) return Error{FileErrorText("read", path, EISDIR)};
  auto found = files_.find(path);
  if (found == files_.end()) {
    const int error_number = OpenError(path);
    return Error{FileErrorText("open", path, error_number != 0 ? error_number : ENOENT)};
  }
  FileContents contents;
  contents.bytes = found->second.bytes;
  contents.source.file = FileIdentity{kDevice, found->second.inode};
  contents.source.entry = EntryOf(path);
  return contents;
}

Result<Done> InMemoryFileSystem::WriteOutputFile(const std::string& path, std::string_view bytes,
                                                 const SourceFile& source) {
  const std::lock_guard lock(*mutex_);
  if (directories_.contains(path)) return Error{FileErrorText("open", path, EISDIR)};
  if (int error_number = OpenError(path)) return Error{FileErrorText("open", path, error_number)};
  // open() creates no file by a name that ends in a slash.
  if (path.ends_with('/')) return Error{FileErrorText("open", path, EISDIR)};
  auto found = files_.find(path);
  // The output is its own source when it is the same file or the same entry. It is then replaced
  // under a new inode rather than written into.
  if (found != files_.end() && (FileIdentity{kDevice, found->second.inode} == source.file ||
                                (source.entry && *source.entry == EntryOf(path)))) {
    return ReplaceFileContents(path, bytes);
  }
  if (found == files_.end()) {
    AddFile(path, std::string(bytes));
  } else {
    found->second.bytes.assign(bytes);  // truncated and written: the same file
  }
  // Only this branch records here; a replacement records itself in ReplaceFileContents.
  written_paths_.push_back(path);
  return Done{};
}

Result<Done> InMemoryFileSystem::ReplaceFileContents(const std::string& path,
                                                     std::string_view bytes) {
  const std::lock_guard lock(*mutex_);
  // Only a regular file is replaced, as the real one refuses anything else
  // when it opens it.
  if (directories_.contains(path)) return Error{"open " + path + ": not a regular file"};
  if (!files_.contains(path)) {
    const int error_number = OpenError(path);
    return Error{FileErrorText("open", path, error_number != 0 ? error_number : ENOENT)};
  }
  // A new inode, so an identity taken before no longer matches.
  AddFile(path, std::string(bytes));  // a new file renamed over the old one
  written_paths_.push_back(path);
  return Done{};
}

Result<FileContents> InMemoryFileSystem::ReadFileBelow(const PathBelow&,
                                                      const std::string& path) {
  return ReadFile(path);
}

Result<Done> InMemoryFileSystem::ReplaceFileContentsBelow(const PathBelow&,
                                                          const std::string& path,
                                                          std::string_view bytes) {
  return ReplaceFileContents(path, bytes);
}

std::optional<FileIdentity> InMemoryFileSystem::Identify(const std::string& path) {
  const std::lock_guard lock(*mutex_);
  auto found = files_.find(path);
  // A file path is matched as given; only a directory path loses one trailing slash.
  if (found != files_.end()) return FileIdentity{kDevice, found->second.inode};
  const std::string directory = WithoutTrailingSlash(path);
  if (directories_.contains(directory)) return DirectoryIdentity(directory);
  return std::nullopt;
}

std::optional<EntryIdentity> InMemoryFileSystem::IdentifyEntry(const std::string& path) {
  const std::lock_guard lock(*mutex_);
  // The entry need not exist: it is where a new file of that name would go.
  if (OpenError(path) != 0) return std::nullopt;
  return EntryOf(path);
}

bool InMemoryFileSystem::IsDirectory(const std::string& path) {
  const std::lock_guard lock(*mutex_);
  return directories_.contains(WithoutTrailingSlash(path));
}

std::optional<std::string> InMemoryFileSystem::SymbolicLinkTarget(const std::string&) {
  return std::nullopt;  // it holds no links
}

Result<std::vector<DirectoryEntry>> InMemoryFileSystem::ReadDirectory(const std::string& path) {
  const std::lock_guard lock(*mutex_);
  const std::string directory = WithoutTrailingSlash(path);
  // The lookup drops a trailing slash, but error texts keep the path the caller gave.
  if (!directories_.contains(directory)) {
    const int error_number = files_.contains(directory) ? ENOTDIR : OpenError(directory);
    return Error{FileErrorText("open", path, error_number != 0 ? error_number : ENOENT)};
  }
  std::vector<DirectoryEntry> entries;
  auto add = [&](const std::string& child, EntryKind kind) {
    // Only direct children are listed: for "a", "a/b.cu" gives "b.cu", while "a/c/d.cu" has parent
    // "a/c" and is left out.
    if (ParentOf(child) == directory) entries.push_back({child.substr(directory.size() + 1), kind});
  };
  for (const auto& [child, file] : files_) add(child, EntryKind::kRegularFile);
  for (const auto& [child, inode] : directories_) add(child, EntryKind::kDirectory);
  return entries;
}

Result<DirectoryListing> InMemoryFileSystem::ReadDirectoryBelow(const PathBelow&,
                                                                const std::string& path) {
  auto entries = ReadDirectory(path);
  if (!entries.ok()) return entries.error();
  // Nothing is kept open, so the listing holds no directory.
  return DirectoryListing{std::move(entries.value()), nullptr};
}

}  // namespace files
