// Where the current directory lies in a git work tree, and the path git
// gives a file from there: git diff and git apply name every file from the
// top of the work tree, wherever they run in it.
//
//   std::optional<WorkTreePlace> place = git.CurrentPlace();   // {"/src/repo", "lib"}
//   PathFromTop(*place, "../include/a.h");                     // "include/a.h"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace files {

struct WorkTreePlace {
  /// The top of the work tree, absolute and without a final '/'.
  std::string top;
  /// The current directory below the top: "" at the top, else "lib/sub".
  std::string below;
};

/// `path` (relative to the current directory, or absolute) from the top of
/// the work tree, its "." and ".." taken lexically; nothing for a path
/// outside the work tree.
std::optional<std::string> PathFromTop(const WorkTreePlace& place, std::string_view path);

}  // namespace files
