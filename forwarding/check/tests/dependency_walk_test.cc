/*
 * Tests WalkDependencies by giving it an ObjectReader lambda in place of the file system, so each
 * test decides which paths hold an ElfObject and which give an Error. The tests then check several
 * parts of the resulting DependencyClosure: the order of its objects, its unresolved libraries and
 * their reasons, its replaced NVIDIA libraries, and where libportico was found. Needing builds an
 * object from its needed names and one unversioned import, and that import tells the objects
 * apart.
 */
#include "dependency_walk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace portico::check {
namespace {

using ::testing::ElementsAre;

ElfObject Needing(std::vector<std::string> needed, std::string import) {
  ElfObject object;
  object.needed = std::move(needed);
  object.imports.push_back({std::move(import), ""});
  return object;
}

TEST(WalkDependencies, BreadthFirstEachLibraryOnceNotIntoNvidiasOnes) {
  std::map<std::string, Result<ElfObject>> files = {
      {"/lib/liba.so", Needing({"libb.so", "libcuda.so.1"}, "cuA")},
      // A 32-bit copy first in the search: refused, and the search goes on.
      {"/env/libb.so", Error{"/env/libb.so: a 32-bit ELF object, not x86-64"}},
      {"/lib/libb.so", Needing({"liba.so"}, "cuB")},
      {"/lib/libc.so", Needing({}, "puts")},
      // NVIDIA's runtime is found, but what it imports is not the application's.
      {"/lib/libcudart.so.12", Needing({"libnvidia-internal.so"}, "cuGetProcAddress")},
  };
  std::vector<std::string> asked;
  // Each path the walk asks for is recorded, so the test can check afterwards that nothing needed
  // by an NVIDIA library is ever looked up.
  const ObjectReader reader = [&](const std::string& path) -> Result<ElfObject> {
    asked.push_back(path);
    auto found = files.find(path);
    if (found == files.end()) return Error{"No such file or directory", true};
    return found->second;
  };
  // library_path is searched before default_folders, so /env/libb.so is read and refused first,
  // and /lib/libb.so is then found.
  LibrarySearch search;
  search.library_path = {"/env"};
  search.default_folders = {"/lib"};
  // libcudart.so.12 is found but not descended into, and libgone.so exists nowhere.
  ElfObject start = Needing({"libcudart.so.12", "liba.so", "libgone.so", "libc.so"}, "cuStart");

  DependencyClosure closure = WalkDependencies("app", "/app", start, true, search, reader);

  std::vector<std::string> paths;
  for (const ObjectImports& object : closure.objects) paths.push_back(object.path);
  // The order is breadth first: app, then liba and libc, which app needs. libb.so comes after them
  // because liba needs it, and libb's own need for liba adds nothing new.
  EXPECT_THAT(paths, ElementsAre("app", "/lib/liba.so", "/lib/libc.so", "/lib/libb.so"));
  // The object at index 3 is /lib/libb.so, not the refused /env copy.
  EXPECT_EQ(closure.objects[3].imports[0].name, "cuB");
  for (const std::string& path : asked) EXPECT_EQ(path.find("nvidia"), std::string::npos) << path;
  // libcuda.so.1 is not there: the program does not start, preloaded or not.
  ASSERT_EQ(closure.unresolved.size(), 2u);
  // libgone.so comes first because app needs it. No candidate for it was refused, only missing, so
  // its rejected list is empty.
  EXPECT_EQ(closure.unresolved[0].name, "libgone.so");
  EXPECT_EQ(closure.unresolved[0].needed_by, "app");
  EXPECT_FALSE(closure.unresolved[0].nvidia);
  EXPECT_TRUE(closure.unresolved[0].rejected.empty());
  EXPECT_EQ(closure.unresolved[1].name, "libcuda.so.1");
  EXPECT_EQ(closure.unresolved[1].needed_by, "/lib/liba.so");
  EXPECT_TRUE(closure.unresolved[1].nvidia);
  // The replaced libraries are listed in the order they were met: libcudart.so.12 from app, then
  // libcuda.so.1 from liba.
  EXPECT_THAT(closure.replaced_libraries, ElementsAre("libcudart.so.12", "libcuda.so.1"));
  EXPECT_FALSE(closure.needs_portico);

  // Without following, only the file itself.
  closure = WalkDependencies("app", "/app", start, false, search, reader);
  EXPECT_EQ(closure.objects.size(), 1u);
  EXPECT_TRUE(closure.unresolved.empty());
  EXPECT_THAT(closure.replaced_libraries, ElementsAre("libcudart.so.12"));
}

// An object whose soname is libportico.so is found under the path of libcuda.so.1. The closure
// then records that path, the object that needed it, and the loader's RUNPATH folders.
TEST(WalkDependencies, LibporticoUnderNvidiasNameIsWhereItIsLoadedFrom) {
  ElfObject portico;
  portico.soname = "libportico.so";
  const ObjectReader reader = [&](const std::string& path) -> Result<ElfObject> {
    if (path == "/drop-in/libcuda.so.1") return portico;
    return Error{"No such file or directory", true};
  };
  LibrarySearch search;
  search.library_path = {"/drop-in"};
  search.default_folders = {"/lib"};
  ElfObject start = Needing({"libcuda.so.1"}, "cuInit");
  start.runpath = "/app/lib";

  const DependencyClosure closure =
      WalkDependencies("app", "/app", start, true, search, reader);

  EXPECT_TRUE(closure.unresolved.empty());
  EXPECT_TRUE(closure.needs_portico);
  EXPECT_EQ(closure.portico_found_at, "/drop-in/libcuda.so.1");
  EXPECT_EQ(closure.portico_needed_by, "app");
  ASSERT_TRUE(closure.portico_loader.runpath_folders);
  EXPECT_THAT(*closure.portico_loader.runpath_folders, ElementsAre("/app/lib"));
}

TEST(WalkDependencies, ALibraryOnlyRefusedIsUnresolvedWithTheReason) {
  const ObjectReader reader = [](const std::string& path) -> Result<ElfObject> {
    // The library exists only in /lib, where it is refused; /usr/lib holds nothing. Only the
    // refusal's message ends up in rejected.
    if (path == "/lib/libold.so") return Error{"/lib/libold.so: a 32-bit ELF object, not x86-64"};
    return Error{"No such file or directory", true};
  };
  LibrarySearch search;
  search.default_folders = {"/lib", "/usr/lib"};
  DependencyClosure closure =
      WalkDependencies("app", "/app", Needing({"libold.so"}, "cuX"), true, search, reader);
  ASSERT_EQ(closure.unresolved.size(), 1u);
  EXPECT_THAT(closure.unresolved[0].rejected,
              ElementsAre("/lib/libold.so: a 32-bit ELF object, not x86-64"));
}

TEST(WalkDependencies, OneFileUnderTwoPathsIsOneObject) {
  // ./liba.so given, and needed again by libb.so as /work/liba.so.
  ElfObject start = Needing({"libb.so"}, "cuStart");
  // Equal identities mark one file: when libb.so needs /work/liba.so, that path is read directly
  // and found to be the start object, so it is not listed again.
  start.identity = FileIdentity{1, 10};
  ElfObject b = Needing({"/work/liba.so"}, "cuB");
  b.identity = FileIdentity{1, 20};
  ElfObject a_again = Needing({}, "cuStart");
  a_again.identity = FileIdentity{1, 10};
  const ObjectReader reader = [&](const std::string& path) -> Result<ElfObject> {
    if (path == "/lib/libb.so") return b;
    if (path == "/work/liba.so") return a_again;
    return Error{"No such file or directory", true};
  };
  LibrarySearch search;
  search.default_folders = {"/lib"};
  DependencyClosure closure = WalkDependencies("./liba.so", "/work", start, true, search, reader);
  std::vector<std::string> paths;
  for (const ObjectImports& object : closure.objects) paths.push_back(object.path);
  EXPECT_THAT(paths, ElementsAre("./liba.so", "/lib/libb.so"));
  EXPECT_TRUE(closure.unresolved.empty());
}

TEST(WalkDependencies, AFolderFoundMissingIsNotAskedAgain) {
  // A chain of 50 libraries, each with the same RPATH of a missing folder
  // and a present one: the missing one is asked once, each library once.
  std::map<std::string, int> asked;
  const ObjectReader reader = [&](const std::string& path) -> Result<ElfObject> {
    ++asked[path];
    if (path.starts_with("/gone/")) {
      // folder_missing tells the walk that the whole folder is absent, not just this file, so the
      // walk can skip /gone for every later library.
      Error missing{"No such file or directory", true};
      missing.folder_missing = true;
      return missing;
    }
    // The library number is read after "/chain/lib", and stoi stops at ".so". For example,
    // "/chain/lib7.so" gives 7, and that library needs lib8.so; lib50 needs nothing.
    const int n = std::stoi(path.substr(std::string("/chain/lib").size()));
    ElfObject object = Needing(n < 50 ? std::vector<std::string>{"lib" + std::to_string(n + 1) + ".so"}
                                      : std::vector<std::string>{},
                               "cuX");
    object.rpath = "/gone:/chain";
    return object;
  };
  ElfObject start = Needing({"lib1.so"}, "cuStart");
  start.rpath = "/gone:/chain";
  // An empty LibrarySearch leaves only each object's RPATH to search.
  DependencyClosure closure =
      WalkDependencies("app", "/app", start, true, LibrarySearch{}, reader);
  // The closure holds app plus lib1.so to lib50.so.
  EXPECT_EQ(closure.objects.size(), 51u);
  EXPECT_TRUE(closure.unresolved.empty());
  EXPECT_EQ(asked.size(), 51u);  // /gone/lib1.so, then /chain/lib1.so to lib50.so
  for (const auto& [path, times] : asked) EXPECT_EQ(times, 1) << path;
}

}  // namespace
}  // namespace portico::check
