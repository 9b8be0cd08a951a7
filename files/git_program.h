// GitFiles answered by git itself, run as a child process: the ignore rules
// are git's own (.gitignore at every level with negation, .git/info/exclude,
// core.excludesFile), and a tracked file that an ignore pattern matches is
// taken, as git takes it.
#pragma once

#include <string>
#include <utility>

#include "git_files.h"

namespace files {

class GitProgram : public GitFiles {
 public:
  /// `walk_every_file` is the program's option that walks past git's
  /// listing ("--no-ignore"), named in a refusal as the other way on; empty
  /// for a program without one.
  explicit GitProgram(std::string walk_every_file = "--no-ignore")
      : walk_every_file_(std::move(walk_every_file)) {}

  /// Runs `git -C DIRECTORY ls-files -z -co --exclude-standard`, found in
  /// PATH, without a shell and without a file-system monitor. Its standard
  /// error is kept for the refusal: git exiting non-zero is a refusal where a
  /// `.git` lies at or above DIRECTORY, and nothing said anywhere else.
  Result<GitListing> Taken(const std::string& directory) override;

  /// Found as git finds it: the nearest directory at or above the current
  /// one that holds a `.git`.
  std::optional<WorkTreePlace> CurrentPlace() override;

 private:
  std::string walk_every_file_;
};

}  // namespace files
