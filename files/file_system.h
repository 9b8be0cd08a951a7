// What the programs ask of the file system, behind one interface, so a run
// can be tested against files held in memory and only main meets the real
// ones.
//
//   RealFileSystem files;                    // real_file_system.h
//   Result<FileContents> input = files.ReadFile("in.cu");
//   ...
//   files.WriteOutputFile("out.cu", output, input.value().source);
//
// Every error text has the form of file_errors.h, "open PATH: reason", the
// path as given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_system_values.h"
#include "error_value.h"

namespace files {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// The whole file at `path`, and which file and entry it was read from.
  virtual Result<FileContents> ReadFile(const std::string& path) = 0;

  /// Writes `bytes` to `path`, creating or truncating it; but when `path`
  /// names `source` (the same file, or the same entry whatever has been
  /// renamed over it since), the file is replaced by a complete new one, as
  /// ReplaceFileContents does, so an input is never seen partly written.
  virtual Result<Done> WriteOutputFile(const std::string& path, std::string_view bytes,
                                       const SourceFile& source) = 0;

  /// Replaces the contents of the existing regular file `path` by `bytes`,
  /// never exposing a partial file; on failure (anything but a regular file
  /// there: "open PATH: not a regular file") the file stays as it was.
  virtual Result<Done> ReplaceFileContents(const std::string& path, std::string_view bytes) = 0;

  /// As ReadFile, for the file a walk found at `below`, never following a
  /// symbolic link below its root; `path` names it in error texts.
  virtual Result<FileContents> ReadFileBelow(const PathBelow& below, const std::string& path) = 0;

  /// As ReplaceFileContents, for the file a walk found at `below`, never
  /// following a symbolic link below its root.
  virtual Result<Done> ReplaceFileContentsBelow(const PathBelow& below, const std::string& path,
                                                std::string_view bytes) = 0;

  /// Which file `path` names now, following links; nothing when it cannot
  /// be told.
  virtual std::optional<FileIdentity> Identify(const std::string& path) = 0;

  /// Which directory entry `path` finally leads to, following links in its
  /// last component; nothing when it cannot be told.
  virtual std::optional<EntryIdentity> IdentifyEntry(const std::string& path) = 0;

  /// Whether `path` leads to a directory, following links.
  virtual bool IsDirectory(const std::string& path) = 0;

  /// What the symbolic link `path` holds (its last component is not
  /// followed); nothing when `path` is no symbolic link or cannot be read.
  virtual std::optional<std::string> SymbolicLinkTarget(const std::string& path) = 0;

  /// The entries of the directory `path`, "." and ".." left out, in no
  /// particular order.
  virtual Result<std::vector<DirectoryEntry>> ReadDirectory(const std::string& path) = 0;

  /// As ReadDirectory, for the directory a walk found at `below` (`inside`
  /// empty for the root itself), never following a symbolic link below its
  /// root ("open PATH: a symbolic link below the path named, ..."); `path`
  /// names it in error texts. What it gives as `opened` may be the `parent`
  /// of the PathBelow of each entry.
  virtual Result<DirectoryListing> ReadDirectoryBelow(const PathBelow& below,
                                                      const std::string& path) = 0;
};

}  // namespace files
