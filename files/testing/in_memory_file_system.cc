#include "in_memory_file_system.h"

#include <cerrno>
#include <utility>

#include "file_errors.h"

namespace files {
namespace {

constexpr dev_t kDevice = 1;

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string WithoutTrailingSlash(const std::string& path) {
  return path.size() > 1 && path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
}

}  // namespace

void InMemoryFileSystem::AddFile(const std::string& path, std::string bytes) {
  const std::lock_guard lock(*mutex_);
  files_[path] = File{std::move(bytes), next_inode_++};
}

void InMemoryFileSystem::AddDirectory(const std::string& path) {
  const std::lock_guard lock(*mutex_);
  // Each directory on the way is one too, so a walk from the top finds it.
  for (std::string directory = path; !directory.empty(); directory = ParentOf(directory)) {
    directories_.insert(directory);
  }
}

std::optional<std::string> InMemoryFileSystem::Contents(const std::string& path) const {
  const std::lock_guard lock(*mutex_);
  auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return found->second.bytes;
}

int InMemoryFileSystem::OpenError(const std::string& path) const {
  const std::string parent = ParentOf(path);
  if (parent.empty() || directories_.contains(parent)) return 0;
  return files_.contains(parent) ? ENOTDIR : ENOENT;
}

EntryIdentity InMemoryFileSystem::EntryOf(const std::string& path) const {
  // Every directory stands for one; only the name tells entries apart.
  return EntryIdentity{FileIdentity{kDevice, 0}, path};
}

Result<FileContents> InMemoryFileSystem::ReadFile(const std::string& path) {
  const std::lock_guard lock(*mutex_);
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
  auto found = files_.find(path);
  if (found != files_.end() && (FileIdentity{kDevice, found->second.inode} == source.file ||
                                (source.entry && *source.entry == EntryOf(path)))) {
    return ReplaceFileContents(path, bytes);
  }
  if (found == files_.end()) {
    AddFile(path, std::string(bytes));
  } else {
    found->second.bytes.assign(bytes);  // truncated and written: the same file
  }
  return Done{};
}

Result<Done> InMemoryFileSystem::ReplaceFileContents(const std::string& path,
                                                     std::string_view bytes) {
  const std::lock_guard lock(*mutex_);
  if (!files_.contains(path)) {
    const int error_number = directories_.contains(path) ? EISDIR : OpenError(path);
    return Error{FileErrorText("open", path, error_number != 0 ? error_number : ENOENT)};
  }
  AddFile(path, std::string(bytes));  // a new file renamed over the old one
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
  if (found == files_.end()) return std::nullopt;
  return FileIdentity{kDevice, found->second.inode};
}

std::optional<EntryIdentity> InMemoryFileSystem::IdentifyEntry(const std::string& path) {
  const std::lock_guard lock(*mutex_);
  if (!files_.contains(path)) return std::nullopt;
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
  if (!directories_.contains(directory)) {
    return Error{FileErrorText("open", path, files_.contains(directory) ? ENOTDIR : ENOENT)};
  }
  std::vector<DirectoryEntry> entries;
  auto add = [&](const std::string& child, EntryKind kind) {
    if (ParentOf(child) == directory) entries.push_back({child.substr(directory.size() + 1), kind});
  };
  for (const auto& [child, file] : files_) add(child, EntryKind::kRegularFile);
  for (const std::string& child : directories_) add(child, EntryKind::kDirectory);
  return entries;
}

}  // namespace files
