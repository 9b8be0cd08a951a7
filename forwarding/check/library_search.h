// Where the dynamic linker looks for a needed library, as a list of candidate
// files in the order it tries them:
//   1. DT_RPATH of the needing object, then of each object that loaded it,
//      as long as the needing object has no DT_RUNPATH (and for each loader,
//      as long as that one has none);
//   2. LD_LIBRARY_PATH;
//   3. DT_RUNPATH of the needing object (its own only);
//   4. the linker's cache;
//   5. the default folders.
// A name with a slash in it is a path and is not searched for. $ORIGIN in a
// path (or ${ORIGIN}) is the folder of the object whose path it is; an empty
// element is the current folder, as for the linker.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linker_cache.h"

namespace portico_check {

/// An object in the chain that loads a library: its folder and search paths.
struct LoaderPaths {
  std::string origin;  // the folder the object's file is in
  std::optional<std::string> runpath;
  std::optional<std::string> rpath;
};

/// What the search uses besides the loaders.
struct LibrarySearch {
  std::vector<std::string> library_path;  // LD_LIBRARY_PATH, split at ':' and ';'
  LinkerCache cache;
  std::vector<std::string> default_folders;
};

/// The default folders of the x86-64 Debian linker.
std::vector<std::string> DefaultLibraryFolders();

/// Splits a search path at ':' (and ';' for LD_LIBRARY_PATH), keeping empty
/// elements.
std::vector<std::string> SplitSearchPath(std::string_view path, bool semicolons_too);

/// Replaces $ORIGIN and ${ORIGIN} by origin.
std::string ExpandOrigin(std::string_view path, std::string_view origin);

/// The files to try for needed, in order. chain starts with the needing
/// object and ends with the one the walk started from.
std::vector<std::string> CandidateFiles(const std::string& needed,
                                        std::span<const LoaderPaths> chain,
                                        const LibrarySearch& search);

/// The libraries that libportico.so takes the place of, and libportico.so
/// itself: what they import is not the application's.
bool IsReplacedLibrary(std::string_view needed);

}  // namespace portico_check
