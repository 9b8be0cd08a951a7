// Where libportico.so's runtime library is found for an application, on
// objects made up in memory.
#include "runtime_library.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace portico::check {
namespace {

using Outcome = RuntimeLibrary::Outcome;

// Builds an object that needs the given libraries in order; leaving runpath or rpath empty means
// the object carries no such entry.
ElfObject Object(std::vector<std::string> needed, std::optional<std::string> runpath = {},
                 std::optional<std::string> rpath = {}) {
  ElfObject object;
  object.needed = std::move(needed);
  object.runpath = std::move(runpath);
  object.rpath = std::move(rpath);
  return object;
}

// Builds an object that needs nothing and only defines the given symbols; the candidate
// libhalyard.so copies use it, and adding kLinkStubMarker turns a copy into a link stub.
ElfObject Defining(std::vector<std::string> names) {
  ElfObject object;
  object.defined = std::move(names);
  return object;
}

// The files map stands for the disk: a path is readable only if it is a key. library_path plays
// the part of LD_LIBRARY_PATH in the search.
struct Machine {
  std::map<std::string, ElfObject> files;
  std::vector<std::string> library_path;

  // Reads the application, walks its dependencies from its own folder, then resolves libhalyard.so
  // from what the walk found. The default folder /lib holds none of the fixture files, so only
  // RUNPATH, DT_RPATH or library_path can succeed.
  RuntimeLibrary Find(const std::string& app) const {
    LibrarySearch search;
    search.library_path = library_path;
    search.default_folders = {"/lib"};
    // An absent path becomes an Error with the no-such-file message rather than an exception, so
    // the search sees the file as missing.
    const ObjectReader reader = [this](const std::string& path) -> Result<ElfObject> {
      auto found = files.find(path);
      if (found == files.end()) return Error{"No such file or directory", true, false};
      return found->second;
    };
    // value() needs the application to be present; every caller stores it under /app/app first.
    Result<ElfObject> object = reader(app);
    return FindRuntimeLibrary(
        WalkDependencies(app, FolderOf(app), object.value(), true, search, reader), search, reader);
  }
};

// Every case uses the same libportico.so, which needs libhalyard.so and libc.so.6, and the same
// three libhalyard.so copies. Only the application and the library path change.
TEST(FindRuntimeLibrary, FollowsLibporticoAsTheDynamicLinkerWould) {
  struct Case {
    const char* what;
    ElfObject app;
    std::vector<std::string> library_path;
    Outcome outcome;
    std::string path;
    std::string portico_path;
  };
  // In "preloaded" the application never needs libportico.so, so portico_path stays empty while
  // libhalyard.so is still found through /halyard.
  const Case cases[] = {
      // libportico.so through the application's RUNPATH; libhalyard.so by
      // LD_LIBRARY_PATH, since a RUNPATH serves only its own object.
      {"runpath",
       Object({"libportico.so"}, "/opt/portico"),
       {"/halyard"},
       Outcome::kFound,
       "/halyard/libhalyard.so",
       "/opt/portico/libportico.so"},
      {"runpath, no library path",
       Object({"libportico.so"}, "/opt/portico"),
       {},
       Outcome::kNotFound,
       "libhalyard.so",
       "/opt/portico/libportico.so"},
      // A DT_RPATH is passed on to what the application loads.
      {"rpath",
       Object({"libportico.so"}, std::nullopt, "/opt/portico:/opt/halyard"),
       {},
       Outcome::kFound,
       "/opt/halyard/libhalyard.so",
       "/opt/portico/libportico.so"},
      // Preloaded beside NVIDIA's runtime library.
      {"preloaded",
       Object({"libcudart.so.12"}),
       {"/halyard"},
       Outcome::kFound,
       "/halyard/libhalyard.so",
       ""},
      {"link stub",
       Object({"libportico.so"}, "/opt/portico"),
       {"/stubs"},
       Outcome::kLinkStub,
       "/stubs/libhalyard.so",
       "/opt/portico/libportico.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine machine;
    machine.files["/app/app"] = c.app;
    machine.files["/opt/portico/libportico.so"] = Object({"libhalyard.so", "libc.so.6"});
    machine.files["/halyard/libhalyard.so"] = Defining({"wcudaMalloc"});
    machine.files["/opt/halyard/libhalyard.so"] = Defining({"wcudaMalloc"});
    machine.files["/stubs/libhalyard.so"] = Defining({"wcudaMalloc", kLinkStubMarker});
    machine.library_path = c.library_path;
    const RuntimeLibrary found = machine.Find("/app/app");
    EXPECT_EQ(found.outcome, c.outcome);
    // When nothing is found, path keeps the bare needed name, as in the "runpath, no library path"
    // case.
    EXPECT_EQ(found.path, c.path);
    EXPECT_EQ(found.portico_path, c.portico_path);
    // It is unset in every case, including "preloaded", because there libportico.so was never
    // needed.
    EXPECT_FALSE(found.portico_not_found);
    // Link stubs define wcudaMalloc too, so only kNotFound leaves the defined set without it.
    EXPECT_EQ(found.defined.contains("wcudaMalloc"), c.outcome != Outcome::kNotFound);
  }
}

// The application needs libportico.so with no RUNPATH, and /lib does not hold it. The miss is
// reported with the name and its needer, and the library search still runs.
TEST(FindRuntimeLibrary, SaysWhenLibporticoItselfIsNotFound) {
  Machine machine;
  machine.files["/app/app"] = Object({"libportico.so"});
  machine.files["/halyard/libhalyard.so"] = Defining({"wcudaMalloc"});
  machine.library_path = {"/halyard"};
  const RuntimeLibrary found = machine.Find("/app/app");
  ASSERT_TRUE(found.portico_not_found);
  EXPECT_EQ(found.portico_not_found->name, "libportico.so");
  EXPECT_EQ(found.portico_not_found->needed_by, "/app/app");
  // Preloaded instead, it would find this one.
  EXPECT_EQ(found.path, "/halyard/libhalyard.so");
}

}  // namespace
}  // namespace portico::check
