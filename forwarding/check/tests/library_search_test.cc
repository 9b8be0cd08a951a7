/*
 * Tests the library lookup that follows the dynamic linker's order. ChainScope builds a
 * SearchScope by passing each object's origin, runpath and rpath to ScopeOf, with the scope built
 * so far as the loader's. CandidateFiles then lists the files to try for a name, from that scope
 * and a LibrarySearch that holds the library path, the linker cache and the default folders.
 * Further tests cover token expansion, splitting of search paths, which library names count as
 * replaced, and the hwcaps subfolders this processor supports, checked against ld.so's own --help
 * output.
 */
#include "library_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "processor_levels.h"

namespace portico::check {
namespace {

using ::testing::ElementsAre;

// Puts exactly one folder in each source (/env as library path, a cache entry for libx.so only,
// /lib as default folder), so each expected list shows which source gave each candidate.
LibrarySearch Search() {
  LibrarySearch search;
  search.library_path = {"/env"};
  search.cache.Add("libx.so", "/cached/libx.so");
  search.default_folders = {"/lib"};
  return search;
}

// The scope of the last of a chain of objects, each loaded by the one before:
// {origin, runpath, rpath} from the object the walk starts at.
struct Paths {
  std::string origin;
  std::optional<std::string> runpath;
  std::optional<std::string> rpath;
};

// The first object gets nullptr as its loader's scope and each later one the scope built so far;
// the chain must not be empty, since *scope is read at the end unchecked.
SearchScope ChainScope(std::initializer_list<Paths> chain, const TokenValues& tokens = {}) {
  std::optional<SearchScope> scope;
  for (const Paths& paths : chain) {
    scope = ScopeOf(paths.origin, paths.runpath, paths.rpath, scope ? &*scope : nullptr, tokens);
  }
  return *scope;
}

// Traced: the needer /app/lib's rpath comes first ($ORIGIN gives /app/lib/own, then /abs), then
// its loader's rpath (${ORIGIN} in braces gives /app/bin, with the .. kept as written), then the
// environment, the cache and the default folders.
TEST(CandidateFiles, RpathOfTheNeederAndItsLoadersComeFirst) {
  const SearchScope scope = ChainScope({
      {"/app/bin", std::nullopt, "${ORIGIN}/../loader"},
      {"/app/lib", std::nullopt, "$ORIGIN/own:/abs"},
  });
  EXPECT_THAT(CandidateFiles("libx.so", scope, Search()),
              ElementsAre("/app/lib/own/libx.so", "/abs/libx.so", "/app/bin/../loader/libx.so",
                          "/env/libx.so", "/cached/libx.so", "/lib/libx.so"));
}

// Once the needer has a runpath, no rpath is used, neither its own nor its loader's; the runpath's
// /app/lib falls between /env and the cache.
TEST(CandidateFiles, RunpathComesAfterTheEnvironmentAndSilencesRpath) {
  const SearchScope scope = ChainScope({
      {"/app/bin", std::nullopt, "/ignored/too"},
      {"/app/lib", "$ORIGIN", "/ignored"},
  });
  EXPECT_THAT(CandidateFiles("libx.so", scope, Search()),
              ElementsAre("/env/libx.so", "/app/lib/libx.so", "/cached/libx.so", "/lib/libx.so"));
}

// A loader's runpath is not passed on to the needer, and the loader's rpath is not passed on
// either, so the needer is left with only the environment, the cache and the defaults.
TEST(CandidateFiles, ALoaderWithRunpathPassesNoRpathOn) {
  const SearchScope scope = ChainScope({
      {"/app/bin", "/its/runpath", "/not/inherited"},
      {"/app/lib", std::nullopt, std::nullopt},
  });
  EXPECT_THAT(CandidateFiles("libx.so", scope, Search()),
              ElementsAre("/env/libx.so", "/cached/libx.so", "/lib/libx.so"));
}

TEST(CandidateFiles, EmptyElementsAreTheCurrentFolderAndPathsAreNotSearched) {
  // "::$ORIGINAL" splits into two empty elements and $ORIGINAL; both empty ones mean ./, which is
  // tried once, and $ORIGINAL is not the whole token $ORIGIN, so it stays literal.
  const SearchScope scope = ChainScope({{"/app", "::$ORIGINAL", std::nullopt}});
  LibrarySearch search;
  EXPECT_THAT(CandidateFiles("liby.so", scope, search),
              ElementsAre("./liby.so", "$ORIGINAL/liby.so"));
  // A name with a slash is only token-expanded and tried as it is, so the folders of Search() add
  // nothing.
  EXPECT_THAT(CandidateFiles("$ORIGIN/sub/liby.so", scope, Search()),
              ElementsAre("/app/sub/liby.so"));
}

TEST(CandidateFiles, AFolderNamedAgainUpTheChainIsTriedOnce) {
  // The last object's rpath comes first (/c, /b), then the middle one's (/a); the first object's
  // /a and /b are dropped as already listed.
  const SearchScope scope = ChainScope({
      {"/app", std::nullopt, "/a:/b"},
      {"/app", std::nullopt, "/a"},
      {"/app", std::nullopt, "/c:/b"},
  });
  EXPECT_THAT(CandidateFiles("libx.so", scope, LibrarySearch{}),
              ElementsAre("/c/libx.so", "/b/libx.so", "/a/libx.so"));
}

// Each folder is preceded by its glibc-hwcaps subfolders in the given order (v3, then v2); the
// cache holds two entries for libx.so but gives only the v3 one, the best this processor supports.
TEST(CandidateFiles, EachFolderAfterItsHwcapsSubfoldersAndTheCacheEntryOfTheBest) {
  LibrarySearch search = Search();
  search.tokens.hwcaps_subfolders = {"x86-64-v3", "x86-64-v2"};
  search.cache.Add("libx.so", "/cached/glibc-hwcaps/x86-64-v3/libx.so", "x86-64-v3");
  const SearchScope scope = ChainScope({{"/app", "/run", std::nullopt}});
  EXPECT_THAT(CandidateFiles("libx.so", scope, search),
              ElementsAre("/env/glibc-hwcaps/x86-64-v3/libx.so",
                          "/env/glibc-hwcaps/x86-64-v2/libx.so", "/env/libx.so",
                          "/run/glibc-hwcaps/x86-64-v3/libx.so",
                          "/run/glibc-hwcaps/x86-64-v2/libx.so", "/run/libx.so",
                          "/cached/glibc-hwcaps/x86-64-v3/libx.so",
                          "/lib/glibc-hwcaps/x86-64-v3/libx.so",
                          "/lib/glibc-hwcaps/x86-64-v2/libx.so", "/lib/libx.so"));
  // A path is not searched, so no subfolder either.
  EXPECT_THAT(CandidateFiles("/opt/libx.so", scope, search), ElementsAre("/opt/libx.so"));
}

// An object whose rpath yields only folders already listed, or that has no rpath, is expected to
// end up with the same rpath_folders as its loader.
TEST(ScopeOf, ObjectsThatAddNoFolderShareTheirLoadersList) {
  const SearchScope app = ScopeOf("/app", std::nullopt, "$ORIGIN", nullptr, {});
  const SearchScope same = ScopeOf("/app", std::nullopt, "$ORIGIN", &app, {});
  const SearchScope none = ScopeOf("/elsewhere", std::nullopt, std::nullopt, &same, {});
  EXPECT_EQ(same.rpath_folders, app.rpath_folders);
  EXPECT_EQ(none.rpath_folders, app.rpath_folders);
  EXPECT_THAT(*none.rpath_folders, ElementsAre("/app"));
}

TEST(ExpandTokens, OriginLibAndPlatformAsTheLinkerTakesThem) {
  // The two calls give different values: multiarch yields lib/x86_64-linux-gnu and x86_64, the
  // other lib64 and the platform it is given.
  const TokenValues multiarch = LinkerTokenValues(true, "");
  const TokenValues other = LinkerTokenValues(false, "haswell");
  const struct {
    const char* path;
    const TokenValues& tokens;
    const char* expanded;
  } cases[] = {
      {"$ORIGIN/../$LIB", multiarch, "/o/../lib/x86_64-linux-gnu"},
      {"/opt/${LIB}/x", other, "/opt/lib64/x"},
      {"/opt/$PLATFORM/${PLATFORM}", multiarch, "/opt/x86_64/x86_64"},
      {"/opt/$PLATFORM", other, "/opt/haswell"},
      // Only a whole token: followed by '/' or the end, or in braces.
      {"/opt/$LIBRARY:$ORIGINx/${LIB", multiarch, "/opt/$LIBRARY:$ORIGINx/${LIB"},
      {"$$ORIGIN", multiarch, "$/o"},
  };
  for (const auto& c : cases) {
    // Every case expands with "/o" as origin; in "$$ORIGIN" the first '$' stays and the second
    // starts the token.
    EXPECT_EQ(ExpandTokens(c.path, "/o", c.tokens), c.expanded) << c.path;
  }
}

TEST(SplitSearchPath, KeepsEmptyElements) {
  // With false only ':' separates, so "b;c" stays one element; with true ';' also separates, and a
  // trailing ':' adds an empty last element.
  EXPECT_THAT(SplitSearchPath("a::b;c", false), ElementsAre("a", "", "b;c"));
  EXPECT_THAT(SplitSearchPath("a;b:", true), ElementsAre("a", "b", ""));
}

TEST(IsReplacedLibrary, NvidiasLibrariesAndOurOwn) {
  // A folder before the name does not matter; a longer name such as libportico.so.1x or another
  // CUDA library does not count.
  for (const char* name : {"libcudart.so.12", "libcudart.so", "/opt/x/libcudart.so.13",
                           "libcuda.so.1", "libcuda.so", "libportico.so"}) {
    EXPECT_TRUE(IsReplacedLibrary(name)) << name;
  }
  for (const char* name : {"libcublas.so.12", "libcudadevrt.so", "libportico.so.1x", "libc.so.6"}) {
    EXPECT_FALSE(IsReplacedLibrary(name)) << name;
  }
}

// The levels this processor supports, as ld.so itself lists them.
TEST(SupportedHwcapsSubfolders, AreTheOnesLdSoSearches) {
  const char* const ld_so = "/lib64/ld-linux-x86-64.so.2";
  if (!std::ifstream(ld_so).good()) GTEST_SKIP() << "no " << ld_so;
  // Reads all of ld.so's --help text; skips when ld.so is absent or names no glibc-hwcaps
  // subfolders.
  FILE* help = popen((std::string(ld_so) + " --help").c_str(), "r");
  ASSERT_NE(help, nullptr);
  std::string text;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, help)) > 0;) text.append(buffer, got);
  pclose(help);
  if (text.find("glibc-hwcaps") == std::string::npos) {
    GTEST_SKIP() << "this ld.so has no glibc-hwcaps subfolders";
  }
  std::vector<std::string> searched;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Keeps the level names only from lines marked "(supported, searched)", in ld.so's order; each
    // name runs up to the next space, or to the end of the line when there is none.
    const size_t level = line.find("x86-64-v");
    if (level != std::string::npos && line.find("(supported, searched)") != std::string::npos) {
      searched.push_back(line.substr(level, line.find(' ', level) - level));
    }
  }
  EXPECT_EQ(SupportedHwcapsSubfolders(), searched) << text;
}

}  // namespace
}  // namespace portico::check
