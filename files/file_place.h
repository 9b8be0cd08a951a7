// Where a path leads in the file system, held open so that later steps do not
// have to look the path up again.
#pragma once

#include <string>

#include "file_descriptor.h"
#include "file_system_values.h"

namespace files {

/// The directory entry a path finally leads to, past any symbolic links in
/// its last component, with the directory held open.
struct FilePlace {
  common::FileDescriptor directory;  // opened O_PATH
  std::string name;
  FileIdentity directory_identity;

  EntryIdentity Entry() const { return {directory_identity, name}; }
};

/// Finds where `path` finally leads, following symbolic links in the last
/// component as open() would, each step relative to the directory of the one
/// before, so nothing has to fit in PATH_MAX as a whole. The final name need
/// not exist. Returns 0 or an errno.
int LocateFile(const std::string& path, FilePlace& place);

}  // namespace files
