// A file system held in memory, for tests of a whole run that need no real
// directory.
//
//   InMemoryFileSystem files;
//   files.AddFile("in.cu", "f(a, 1)\n");
//   files.AddDirectory("adir");
//   RunRegprune(arguments, environment, files, streams);
//   EXPECT_EQ(files.Contents("out.cu"), "f(a)\n");
//   EXPECT_EQ(files.WrittenPaths(), std::vector<std::string>{"out.cu"});
//
// Paths are names in a map, taken as given: no "." or "..", no links. A
// file's parent must be "" or an added directory. Safe to use from several
// threads at once, as a run with jobs does. Failures give the texts the real
// file system gives ("open PATH: no such file or directory"), and files,
// directories and entries have identities as real ones do: the conformance
// table (files/tests/file_system_conformance_test.cc) holds the two together.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "file_system.h"

namespace files {

class InMemoryFileSystem : public FileSystem {
 public:
  /// Adds (or replaces) the file `path` with `bytes`, a new file.
  void AddFile(const std::string& path, std::string bytes);
  /// Adds the directory `path` and those it lies in.
  void AddDirectory(const std::string& path);

  /// The bytes of the file `path`; nothing when there is none.
  std::optional<std::string> Contents(const std::string& path) const;

  /// Every path ReadFile was asked for, in order, whether or not it could be
  /// read; files added by a test are not counted.
  std::vector<std::string> ReadPaths() const;
  /// Every path a write or replacement changed, in order, once per change;
  /// so a test can say that nothing was written.
  std::vector<std::string> WrittenPaths() const;

  Result<FileContents> ReadFile(const std::string& path) override;
  Result<Done> WriteOutputFile(const std::string& path, std::string_view bytes,
                               const SourceFile& source) override;
  Result<Done> ReplaceFileContents(const std::string& path, std::string_view bytes) override;
  /// It holds no links: the file below is the one `path` names.
  Result<FileContents> ReadFileBelow(const PathBelow& below, const std::string& path) override;
  Result<Done> ReplaceFileContentsBelow(const PathBelow& below, const std::string& path,
                                        std::string_view bytes) override;
  std::optional<FileIdentity> Identify(const std::string& path) override;
  std::optional<EntryIdentity> IdentifyEntry(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::optional<std::string> SymbolicLinkTarget(const std::string& path) override;
  Result<std::vector<DirectoryEntry>> ReadDirectory(const std::string& path) override;
  /// It holds no links, nor any directory open: the entries of `path`.
  Result<DirectoryListing> ReadDirectoryBelow(const PathBelow& below,
                                              const std::string& path) override;

 private:
  struct File {
    std::string bytes;
    ino_t inode;
  };

  // 0, or the errno open() would give on the way to `path`: a directory on
  // it that is missing or a file.
  int OpenError(const std::string& path) const;
  // `directory` must be "" (the top) or an added directory.
  FileIdentity DirectoryIdentity(const std::string& directory) const;
  EntryIdentity EntryOf(const std::string& path) const;

  std::map<std::string, File> files_;
  std::map<std::string, ino_t> directories_;  // the top, "", is none of them
  std::vector<std::string> read_paths_;
  std::vector<std::string> written_paths_;
  ino_t next_inode_ = 2;  // 1 is the top directory's
  // Recursive: a write may replace the file through ReplaceFileContents.
  std::unique_ptr<std::recursive_mutex> mutex_ = std::make_unique<std::recursive_mutex>();
};

}  // namespace files
