// The temporary file that becomes a file's new contents once complete.
//
//   TemporaryFile temp;
//   if (int e = temp.Create(directory, "in.cu")) return e;
//   ... write temp.fd(), temp.Close() ...
//   if (int e = temp.ReplaceOriginal()) return e;  // ".in.cu.regprune-XXXXXX" -> "in.cu"
//
// Until then the file is removed on every way out: when the object goes out
// of scope, and when SIGINT, SIGTERM or SIGHUP ends the process (only SIGKILL
// and a crash leave it behind), whichever thread the signal reaches. Names
// are relative to an open directory, so no path has to fit in PATH_MAX.
#pragma once

#include <cstddef>
#include <string>

#include "file_descriptor.h"

namespace files {

/// How many temporary files may exist in the process at once.
inline constexpr std::size_t kMostTemporaryFiles = 512;

/// A new file beside the one it is to replace, removed unless it replaces it.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  /// Creates ".NAME.regprune-XXXXXX" with mode 0600 in the open `directory`
  /// (which must stay open), to replace the file NAME there later. Returns 0
  /// or the errno of the failure (EMFILE when kMostTemporaryFiles exist
  /// already). One object, one file.
  int Create(int directory, const std::string& name);

  /// The file, open for writing.
  int fd() const { return fd_.get(); }
  /// Closes the file; close()'s result.
  int Close() { return fd_.Close(); }
  /// Renames the file over the original; 0 or the errno of the failure.
  int ReplaceOriginal();

 private:
  void Remove();

  common::FileDescriptor fd_;
  int directory_ = -1;
  std::string name_;
  std::string original_;
  bool exists_ = false;
  int slot_ = -1;  // of the signal handler's record
};

/// The temporary name for `name`: ".NAME.regprune-" and `suffix`, NAME cut
/// (never inside a UTF-8 sequence) so the result is at most `limit` bytes.
std::string TemporaryNameFor(const std::string& name, const std::string& suffix, size_t limit);

}  // namespace files
