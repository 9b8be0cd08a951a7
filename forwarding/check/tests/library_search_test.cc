#include "library_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace portico_check {
namespace {

using ::testing::ElementsAre;

LibrarySearch Search() {
  LibrarySearch search;
  search.library_path = {"/env"};
  search.cache.Add("libx.so", "/cached/libx.so");
  search.default_folders = {"/lib"};
  return search;
}

TEST(CandidateFiles, RpathOfTheNeederAndItsLoadersComeFirst) {
  const LoaderPaths chain[] = {
      {"/app/lib", std::nullopt, "$ORIGIN/own:/abs"},
      {"/app/bin", std::nullopt, "${ORIGIN}/../loader"},
  };
  EXPECT_THAT(CandidateFiles("libx.so", chain, Search()),
              ElementsAre("/app/lib/own/libx.so", "/abs/libx.so", "/app/bin/../loader/libx.so",
                          "/env/libx.so", "/cached/libx.so", "/lib/libx.so"));
}

TEST(CandidateFiles, RunpathComesAfterTheEnvironmentAndSilencesRpath) {
  const LoaderPaths chain[] = {
      {"/app/lib", "$ORIGIN", "/ignored"},
      {"/app/bin", std::nullopt, "/ignored/too"},
  };
  EXPECT_THAT(CandidateFiles("libx.so", chain, Search()),
              ElementsAre("/env/libx.so", "/app/lib/libx.so", "/cached/libx.so", "/lib/libx.so"));
}

TEST(CandidateFiles, ALoaderWithRunpathPassesNoRpathOn) {
  const LoaderPaths chain[] = {
      {"/app/lib", std::nullopt, std::nullopt},
      {"/app/bin", "/its/runpath", "/not/inherited"},
  };
  EXPECT_THAT(CandidateFiles("libx.so", chain, Search()),
              ElementsAre("/env/libx.so", "/cached/libx.so", "/lib/libx.so"));
}

TEST(CandidateFiles, EmptyElementsAreTheCurrentFolderAndPathsAreNotSearched) {
  const LoaderPaths chain[] = {{"/app", "::$ORIGINAL", std::nullopt}};
  LibrarySearch search;
  EXPECT_THAT(CandidateFiles("liby.so", chain, search),
              ElementsAre("./liby.so", "./liby.so", "$ORIGINAL/liby.so"));
  EXPECT_THAT(CandidateFiles("$ORIGIN/sub/liby.so", chain, Search()),
              ElementsAre("/app/sub/liby.so"));
}

TEST(SplitSearchPath, KeepsEmptyElements) {
  EXPECT_THAT(SplitSearchPath("a::b;c", false), ElementsAre("a", "", "b;c"));
  EXPECT_THAT(SplitSearchPath("a;b:", true), ElementsAre("a", "b", ""));
}

TEST(IsReplacedLibrary, NvidiasLibrariesAndOurOwn) {
  for (const char* name : {"libcudart.so.12", "libcudart.so", "/opt/x/libcudart.so.13",
                           "libcuda.so.1", "libcuda.so", "libportico.so"}) {
    EXPECT_TRUE(IsReplacedLibrary(name)) << name;
  }
  for (const char* name : {"libcublas.so.12", "libcudadevrt.so", "libportico.so.1x", "libc.so.6"}) {
    EXPECT_FALSE(IsReplacedLibrary(name)) << name;
  }
}

}  // namespace
}  // namespace portico_check
