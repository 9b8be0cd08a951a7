// The files a run checks: the paths named, with each directory among them
// walked for source files.
//
//   for (const FoundFile& file : FindFiles(paths, DefaultSuffixes(), files)) ...
//
// A directory is walked depth first, each directory's entries in byte order
// of their names, taking the regular files whose names end in one of the
// suffixes. Hidden entries (a name starting with '.', such as .git) and
// symbolic links are passed over, so the walk never leaves the tree nor
// meets a file twice; a path that is named is always taken as it is.
//
// Given a GitFiles, a directory that lies in a git work tree gives only the
// files git would take from it (and the walk enters no directory that holds
// none), so what .gitignore leaves out is left out here too:
//
//   GitProgram git;
//   FindFiles(paths, DefaultSuffixes(), files, {.git = &git});
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"
#include "git_files.h"
#include "error_value.h"

namespace files {

struct FoundFile {
  /// As named, or the directory's path joined to the names found in it.
  std::string path;
  /// Why the entry could not be walked ("open DIR: permission denied").
  std::optional<std::string> error;
  /// Why the entry is not checked at all, for the report to say.
  std::optional<std::string> passed_over = std::nullopt;
  /// Where a walk found it, for reading and writing it without following a
  /// link below the directory named; nothing for a path named itself.
  std::optional<PathBelow> below = std::nullopt;
};

/// How directories are walked, besides the suffixes.
struct WalkOptions {
  /// Asked once for each directory named; nothing walks every file, as
  /// --no-ignore does.
  GitFiles* git = nullptr;
};

std::vector<FoundFile> FindFiles(const std::vector<std::string>& paths,
                                 const std::vector<std::string>& suffixes, FileSystem& files,
                                 const WalkOptions& walk = {});

/// The paths of a --files0-from list: NUL-separated, the last NUL optional.
/// An empty name is an entry with the error "invalid zero-length file name".
std::vector<FoundFile> SplitFileList(std::string_view list);

/// Reads a whole list from `files`, "-" being standard input.
Result<std::string> ReadFileList(const std::string& path, FileSystem& files);

}  // namespace files
