// Where the dynamic linker looks for a needed library, as a list of candidate
// files in the order it tries them:
//   1. DT_RPATH of the needing object, then of each object that loaded it,
//      as long as the needing object has no DT_RUNPATH (and for each loader,
//      as long as that one has none);
//   2. LD_LIBRARY_PATH;
//   3. DT_RUNPATH of the needing object (its own only);
//   4. the linker's cache, its entry for the best glibc-hwcaps subfolder
//      the processor supports before the plain one;
//   5. the default folders.
// Each folder of 1, 2, 3 and 5 is searched as DIR/glibc-hwcaps/x86-64-v4,
// -v3 and -v2 (those the processor supports, best first), then DIR.
// A name with a slash in it is a path and is not searched for. In a path,
// $ORIGIN (or ${ORIGIN}) is the folder of the object whose path it is, $LIB
// and $PLATFORM are the linker's library folder and platform names; an empty
// element is the current folder, as for the linker.
//
// Each object's folders are expanded once, into its SearchScope, which shares
// its loader's folders where it adds none: a deep chain costs the depth, not
// its square.
//
//   SearchScope app = ScopeOf("/app/bin", std::nullopt, "$ORIGIN/../lib", nullptr, search.tokens);
//   SearchScope lib = ScopeOf("/app/lib", std::nullopt, std::nullopt, &app, search.tokens);
//   for (const std::string& path : CandidateFiles("libz.so.1", lib, search)) ...
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linker_cache.h"

namespace portico::check {

/// What $LIB and $PLATFORM stand for, and which glibc-hwcaps subfolders
/// are searched: what the linker makes of the machine it runs on.
struct TokenValues {
  std::string lib = "lib/x86_64-linux-gnu";
  std::string platform = "x86_64";
  /// Subfolder names under DIR/glibc-hwcaps/, best first ("x86-64-v3").
  std::vector<std::string> hwcaps_subfolders;
};

/// What the search uses besides the loaders.
struct LibrarySearch {
  std::vector<std::string> library_path;  // LD_LIBRARY_PATH, split at ':' and ';'
  LinkerCache cache;
  std::vector<std::string> default_folders;
  TokenValues tokens;
};

/// Where one object's needed libraries are looked for before the environment,
/// the cache and the default folders.
struct SearchScope {
  std::string origin;  // the folder the object's file is in
  /// Its own DT_RUNPATH folders, expanded; when set, rpath_folders is not used
  /// for its own lookups.
  std::optional<std::vector<std::string>> runpath_folders;
  /// Its DT_RPATH folders unless it has DT_RUNPATH, then those of its loaders
  /// up the chain, expanded, each folder once; passed on to what it loads.
  std::shared_ptr<const std::vector<std::string>> rpath_folders;
};

/// The scope of an object in folder origin with the given paths, loaded by
/// loader (null for the object the walk starts from).
SearchScope ScopeOf(const std::string& origin, const std::optional<std::string>& runpath,
                    const std::optional<std::string>& rpath, const SearchScope* loader,
                    const TokenValues& tokens);

/// The default folders of the x86-64 Debian linker.
std::vector<std::string> DefaultLibraryFolders();

/// What glibc's linker makes of $LIB and $PLATFORM: on the multiarch layout
/// $LIB is lib/x86_64-linux-gnu, elsewhere lib64. platform is the kernel's
/// AT_PLATFORM, or empty for x86_64. hwcaps_subfolders are the levels the
/// processor supports, best first.
TokenValues LinkerTokenValues(bool multiarch, std::string_view platform,
                              std::vector<std::string> hwcaps_subfolders = {});

/// Splits a search path at ':' (and ';' for LD_LIBRARY_PATH), keeping empty
/// elements.
std::vector<std::string> SplitSearchPath(std::string_view path, bool semicolons_too);

/// Replaces $ORIGIN, $LIB and $PLATFORM (each also in braces) by their values.
std::string ExpandTokens(std::string_view path, std::string_view origin,
                         const TokenValues& tokens);

/// The files to try for needed, in order, each once.
std::vector<std::string> CandidateFiles(const std::string& needed, const SearchScope& needing,
                                        const LibrarySearch& search);

/// The libraries that libportico.so takes the place of, and libportico.so
/// itself: what they import is not the application's.
bool IsReplacedLibrary(std::string_view needed);

/// Whether a needed name is libportico.so.
bool IsPorticoLibrary(std::string_view needed);

}  // namespace portico::check
