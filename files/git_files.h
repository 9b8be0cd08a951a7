// What git would take from a directory, behind an interface, so that the
// walk of a tree can be tested with a fake and only main starts git.
//
//   GitProgram git;                                   // git_program.h
//   std::optional<std::vector<std::string>> taken = git.Taken("src");
//   if (!taken) ...                                   // not in a work tree
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace files {

class GitFiles {
 public:
  virtual ~GitFiles() = default;

  /// The files under `directory` that git takes (tracked, or untracked and
  /// left out by no ignore rule), as `git ls-files -co --exclude-standard`
  /// lists them: relative to `directory`, sorted bytewise. Nothing when
  /// `directory` lies in no git work tree or git cannot tell.
  virtual std::optional<std::vector<std::string>> Taken(const std::string& directory) = 0;
};

}  // namespace files
