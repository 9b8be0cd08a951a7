// Where a path leads in the file system, held open so that later steps do not
// have to look the path up again.
#pragma once

#include <string>
#include <string_view>

#include "file_descriptor.h"
#include "file_system_values.h"

namespace files {

/// The directory entry a path finally leads to, past any symbolic links in
/// its last component, with the directory held open.
struct FilePlace {
  common::FileDescriptor directory;  // opened O_PATH
  std::string name;
  FileIdentity directory_identity;

  EntryIdentity Entry() const { return {directory_identity, name}; }
};

/// Finds where `path` finally leads, following symbolic links in the last
/// component as open() would, each step relative to the directory of the one
/// before, so nothing has to fit in PATH_MAX as a whole. The final name need
/// not exist. Returns 0 or an errno.
int LocateFile(const std::string& path, FilePlace& place);

/// Finds the entry `below.inside` names under the directory `below.root`
/// (or `opened_root`, that directory opened before): the root is followed as
/// open() would, but no link below it is, so a link met there is never
/// followed. Returns 0, kLinkBelowRoot for such a link, or an errno. The final
/// name need not exist and is not looked at: whoever opens it uses O_NOFOLLOW.
/// The place's directory identity is left unknown.
int LocateBelow(const PathBelow& below, FilePlace& place, int opened_root = -1);

/// The directory `inside` names below the directory `root`, opened (O_PATH)
/// a name at a time with O_NOFOLLOW: what LocateBelow does where the kernel
/// has no openat2. A descriptor the caller owns, or -1 with errno, ELOOP for
/// a symbolic link met.
int OpenDirectoryBelowByNames(int root, const std::string& inside);

/// What LocateBelow gives for a symbolic link below the root.
inline constexpr int kLinkBelowRoot = -1;

/// "open PATH: reason" for what LocateBelow gave (or an open() of the entry
/// it found, its ELOOP for O_NOFOLLOW made kLinkBelowRoot).
std::string BelowErrorText(std::string_view operation, const std::string& path, int error);

}  // namespace files
