// GitFiles answered by git itself, run as a child process: the ignore rules
// are git's own (.gitignore at every level with negation, .git/info/exclude,
// core.excludesFile), and a tracked file that an ignore pattern matches is
// taken, as git takes it.
#pragma once

#include "git_files.h"

namespace files {

class GitProgram : public GitFiles {
 public:
  /// Runs `git -C DIRECTORY ls-files -z -co --exclude-standard`, found in
  /// PATH, without a shell and without a file-system monitor, its standard
  /// error discarded: a directory in no work tree, or no git installed, gives
  /// nothing.
  std::optional<std::vector<std::string>> Taken(const std::string& directory) override;
};

}  // namespace files
