// What git would take from a directory, behind an interface, so that the
// walk of a tree can be tested with a fake and only main starts git.
//
//   GitProgram git;                                   // git_program.h
//   Result<GitListing> listing = git.Taken("src");
//   if (!listing.ok()) ...           // a work tree git refuses to list
//   if (!listing.value().taken) ...  // not in a work tree, or no git to ask
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error_value.h"
#include "work_tree_place.h"

namespace files {

/// What git said of one directory.
struct GitListing {
  /// The files under the directory that git takes (tracked, or untracked and
  /// left out by no ignore rule), as `git ls-files -co --exclude-standard`
  /// lists them: relative to the directory, sorted bytewise. Nothing when the
  /// directory lies in no work tree, or git is not installed.
  std::optional<std::vector<std::string>> taken;
  /// Where `taken` is nothing although a `.git` lies at or above the
  /// directory: the note for the user that the ignore rules are not followed.
  std::optional<std::string> note;
};

class GitFiles {
 public:
  virtual ~GitFiles() = default;

  /// An error when the directory lies in a work tree (a `.git` at or above
  /// it) and git, asked, refuses to list it: its text holds git's own message
  /// and the ways on.
  virtual Result<GitListing> Taken(const std::string& directory) = 0;

  /// The work tree the current directory lies in, and where in it; nothing
  /// outside every work tree.
  virtual std::optional<WorkTreePlace> CurrentPlace() { return std::nullopt; }
};

}  // namespace files
