// The values the file system's interface (file_system.h) speaks in: which
// file and which directory entry a path named, a whole file's bytes, a
// directory's entries. Plain values, so that the interface and whatever
// stands behind it (the real file system, one held in memory) share them
// without sharing code.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace files {

/// Which file a path named when it was opened.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// A directory entry as a value: the directory's identity and the name in it.
/// Another file renamed over the entry leaves it the same entry.
struct EntryIdentity {
  FileIdentity directory;
  std::string name;
  bool operator==(const EntryIdentity&) const = default;
};

/// The file a run read its input from: the file itself, and the directory
/// entry it was opened through (none where that could not be told).
struct SourceFile {
  FileIdentity file;
  std::optional<EntryIdentity> entry;
};

/// A whole file's bytes and the file they came from.
struct FileContents {
  std::string bytes;
  SourceFile source;
  /// Whether its owner may execute it, as git's mode 100755 says.
  bool executable = false;
  /// Whether it is a regular file, the only kind that is rewritten in place
  /// (a FIFO, a device or a pipe is read, never replaced).
  bool regular = true;
};

/// A directory a walk has read, as the file system that read it holds it
/// (the real one keeps it open), so that what lies in it is opened from it
/// rather than looked up by its path again. Opaque: only the file system
/// that gave it out looks inside.
class OpenedDirectory {
 public:
  virtual ~OpenedDirectory() = default;
};

/// A file a walk found below a directory the user named: `root` is taken
/// as named, symbolic links and all, while `inside` (names joined by '/',
/// never "." or "..") is followed without any link, so that a directory
/// swapped for a link while a run goes on leads nowhere outside the tree.
struct PathBelow {
  std::string root;
  std::string inside;
  /// The directory holding the last name of `inside`, as read by the walk;
  /// where there is none, the entry is found from `root` again.
  std::shared_ptr<const OpenedDirectory> parent = nullptr;
};

/// What a directory's entry is, as far as a walk of a tree cares.
enum class EntryKind {
  kDirectory,
  kRegularFile,
  /// A FIFO, a socket or a device: never read by a walk, which would wait on
  /// it or read without end.
  kSpecial,
  kOther,
};

struct DirectoryEntry {
  std::string name;
  /// Of the entry itself: a symbolic link is kOther, whatever it leads to.
  EntryKind kind;
};

/// A directory's entries, and the directory as it was read, for opening what
/// lies in it (nothing where the file system keeps none).
struct DirectoryListing {
  std::vector<DirectoryEntry> entries;
  std::shared_ptr<const OpenedDirectory> opened;
};

}  // namespace files
