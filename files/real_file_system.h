// The file system itself: file_io, replacement_file and file_place behind
// the FileSystem interface.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "file_descriptor.h"
#include "file_io.h"
#include "file_system.h"

namespace files {

class RealFileSystem : public FileSystem {
 public:
  /// A FIFO is read as cat reads it, waiting for a writer, unless `fifos`
  /// says not to wait (the checkers, which must not hang on one).
  explicit RealFileSystem(FifoReading fifos = FifoReading::kWaitForAWriter) : fifos_(fifos) {}

  Result<FileContents> ReadFile(const std::string& path) override;
  Result<Done> WriteOutputFile(const std::string& path, std::string_view bytes,
                               const SourceFile& source) override;
  Result<Done> ReplaceFileContents(const std::string& path, std::string_view bytes) override;
  Result<FileContents> ReadFileBelow(const PathBelow& below, const std::string& path) override;
  Result<Done> ReplaceFileContentsBelow(const PathBelow& below, const std::string& path,
                                        std::string_view bytes) override;
  std::optional<FileIdentity> Identify(const std::string& path) override;
  std::optional<EntryIdentity> IdentifyEntry(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  std::optional<std::string> SymbolicLinkTarget(const std::string& path) override;
  Result<std::vector<DirectoryEntry>> ReadDirectory(const std::string& path) override;
  /// Keeps the directory open while what was found in it is out (up to a
  /// share of the limit on open files; past it, entries are found from the
  /// root again, as safely, with more calls).
  Result<DirectoryListing> ReadDirectoryBelow(const PathBelow& below,
                                              const std::string& path) override;

 private:
  // The directory `root` names, opened the first time a file below it is
  // met and kept for the run: every file of a walk is then found from the
  // directory the walk started in. -1 where it cannot be opened.
  int OpenedRoot(const std::string& root);

  FifoReading fifos_;
  // Directories kept open now, shared with each one kept so that it can
  // give its place back whenever it is let go.
  std::shared_ptr<std::atomic<int>> directories_open_ = std::make_shared<std::atomic<int>>(0);
  int directories_kept_at_most_ = DirectoriesToKeepOpen();
  static int DirectoriesToKeepOpen();
  std::unique_ptr<std::mutex> roots_mutex_ = std::make_unique<std::mutex>();
  std::map<std::string, common::FileDescriptor, std::less<>> roots_;
};

}  // namespace files
