// The path a named symbolic link leads to, so that a change made through the
// link is shown and written under the name of the file it changes.
//
//   LinkTargetPath("tree/alias.cu", files)   // "tree/src/a.cu" for a link to src/a.cu
#pragma once

#include <string>

#include "file_system.h"

namespace regprune::check {

/// `path` with its last component followed while it is a symbolic link: a
/// relative target is taken from the link's directory, "dir/.." dropped
/// where that still names the same file. `path` itself when it is no link,
/// and where the links go round, dangle or cannot be read (the read then
/// fails under the name given).
std::string LinkTargetPath(const std::string& path, files::FileSystem& files);

}  // namespace regprune::check
