// Where a path leads in the file system, held open so that later steps do not
// have to look the path up again.
#pragma once

#include <sys/types.h>

#include <string>

#include "file_descriptor.h"

namespace regprune {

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

/// The directory entry a path finally leads to, past any symbolic links in
/// its last component, with the directory held open.
struct FilePlace {
  FileDescriptor directory;  // opened O_PATH
  std::string name;
  FileIdentity directory_identity;

  EntryIdentity Entry() const { return {directory_identity, name}; }
};

/// Finds where `path` finally leads, following symbolic links in the last
/// component as open() would, each step relative to the directory of the one
/// before, so nothing has to fit in PATH_MAX as a whole. The final name need
/// not exist. Returns 0 or an errno.
int LocateFile(const std::string& path, FilePlace& place);

}  // namespace regprune
