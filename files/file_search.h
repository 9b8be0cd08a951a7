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
// none), so what .gitignore leaves out is left out here too. git is asked
// about every directory named before the first file is found, so a work tree
// git refuses to list stops a run before anything is checked:
//
//   GitProgram git;
//   Result<FileWalk> walk = FileWalk::Start(Named(paths), DefaultSuffixes(), files, {.git = &git});
//   while (std::optional<FoundFile> file = walk.value().Next()) ...
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error_value.h"
#include "file_system.h"
#include "git_files.h"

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

/// The walk of what was named, one file at a time, so that files can be
/// checked while the walk is still finding them.
class FileWalk {
 public:
  /// Each entry of `named` that holds an error or a reason to pass over is
  /// found as it is; each directory is walked; every other path is found as
  /// named.
  static Result<FileWalk> Start(std::vector<FoundFile> named, std::vector<std::string> suffixes,
                                FileSystem& files, const WalkOptions& walk = {});

  /// The next file in walk order; nothing once every one is found.
  std::optional<FoundFile> Next();

  /// What the user should be told of the walk (a work tree walked without
  /// git's listing), one line each.
  const std::vector<std::string>& notes() const { return notes_; }

  FileWalk(FileWalk&&) noexcept;
  FileWalk& operator=(FileWalk&&) noexcept;
  ~FileWalk();

 private:
  struct State;
  explicit FileWalk(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  std::vector<std::string> notes_;
};

/// Whether the name at the end of `path` ends in one of `suffixes` and is
/// more than the suffix.
bool EndsInSuffix(std::string_view path, const std::vector<std::string>& suffixes);

/// The paths named, each to be found as it is or walked.
std::vector<FoundFile> Named(const std::vector<std::string>& paths);

/// Every file of a walk at once, with its notes.
struct FoundFiles {
  std::vector<FoundFile> files;
  std::vector<std::string> notes;
};
Result<FoundFiles> FindFiles(const std::vector<std::string>& paths,
                             const std::vector<std::string>& suffixes, FileSystem& files,
                             const WalkOptions& walk = {});

/// The paths of a --files0-from list: NUL-separated, the last NUL optional.
/// An empty name is an entry with the error "invalid zero-length file name".
std::vector<FoundFile> SplitFileList(std::string_view list);

/// Reads a whole list from `files`, "-" being standard input.
Result<std::string> ReadFileList(const std::string& path, FileSystem& files);

}  // namespace files
