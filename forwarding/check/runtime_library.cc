/*
 * Finds the runtime library that a closure's calls end up in, as the dynamic linker would. When an
 * object needs libportico.so, that library is read first: either from the path the dependency walk
 * already resolved, or by searching its loader's scope. Its own libhalyard dependency is then
 * searched for in a scope built from libportico.so's folder, runpath and rpath. Without
 * libportico.so, the search starts from "." plus the loader's scope. Candidates that exist but
 * fail to read are kept as rejected reasons. RuntimeLibraryFor runs the search only when asked to
 * follow and when there is CUDA use to check, and moves a missing libportico.so into the closure's
 * unresolved list.
 */
#include "runtime_library.h"

#include <algorithm>
#include <optional>

#include "entry_table.h"

namespace portico::check {
namespace {

// Pairs the candidate path that read successfully with its parsed object, so the caller keeps both
// once the search ends.
struct Loaded {
  std::string path;
  ElfObject object;
};

// The first candidate that reads as an object, as the linker takes it.
std::optional<Loaded> Load(const std::string& name, const SearchScope& scope,
                           const LibrarySearch& search, const ObjectReader& reader,
                           std::vector<std::string>& rejected) {
  for (const std::string& candidate : CandidateFiles(name, scope, search)) {
    Result<ElfObject> object = reader(candidate);
    if (object.ok()) return Loaded{candidate, std::move(object.value())};
    // A missing candidate adds nothing, but one that exists and fails to read records its error
    // text, so a failed search can still say why nearby files did not serve.
    if (!object.error().not_found) rejected.push_back(object.error().text);
  }
  // Also reached when every candidate was absent; rejected may then have gained nothing.
  return std::nullopt;
}

// Stops at the first CUDA name in any object's imports; a closure with no objects gives false.
bool ImportsCudaNames(const DependencyClosure& closure) {
  for (const ObjectImports& object : closure.objects) {
    for (const ImportedSymbol& symbol : object.imports) {
      if (IsCudaName(symbol.name)) return true;
    }
  }
  return false;
}

RuntimeLibrary FromObject(std::string path, const ElfObject& object) {
  RuntimeLibrary library;
  // The link stub is told apart only by its defining kLinkStubMarker; any other object read counts
  // as found.
  library.outcome =
      IsLinkStub(object) ? RuntimeLibrary::Outcome::kLinkStub : RuntimeLibrary::Outcome::kFound;
  library.path = std::move(path);
  library.defined.insert(object.defined.begin(), object.defined.end());
  return library;
}

}  // namespace

bool IsLinkStub(const ElfObject& object) {
  return std::find(object.defined.begin(), object.defined.end(), kLinkStubMarker) !=
         object.defined.end();
}

RuntimeLibrary GivenRuntimeLibrary(std::string path, const ElfObject& object) {
  RuntimeLibrary library = FromObject(std::move(path), object);
  // Set after FromObject, so a given link stub still keeps the kLinkStub outcome.
  library.given = true;
  return library;
}

RuntimeLibrary FindRuntimeLibrary(const DependencyClosure& closure, const LibrarySearch& search,
                                  const ObjectReader& reader) {
  std::vector<std::string> rejected;
  std::string portico_path;
  std::optional<UnresolvedLibrary> portico_not_found;
  // Replaced below only when libportico.so is read and lists a libhalyard dependency.
  std::string needed = kRuntimeLibraryName;
  // Preloaded, libportico.so is given by path and adds no search path of its
  // own; its loader's DT_RPATH still applies.
  SearchScope scope =
      ScopeOf(".", std::nullopt, std::nullopt, &closure.portico_loader, search.tokens);
  if (closure.needs_portico) {
    std::vector<std::string> portico_rejected;
    std::optional<Loaded> portico;
    // A non-empty path means the walk already resolved libportico.so, so it is read directly with
    // no search; if that read fails, portico stays empty and no rejected reason is kept.
    if (!closure.portico_found_at.empty()) {
      // Found by the walk under one of NVIDIA's names.
      if (Result<ElfObject> object = reader(closure.portico_found_at); object.ok()) {
        portico = Loaded{closure.portico_found_at, std::move(object.value())};
      }
    } else {
      portico = Load("libportico.so", closure.portico_loader, search, reader, portico_rejected);
    }
    if (portico) {
      portico_path = portico->path;
      for (const std::string& name : portico->object.needed) {
        // Every matching entry overwrites needed, so the last one listed wins; for example, needed
        // {"libc.so.6", "libhalyard.so.2"} gives "libhalyard.so.2".
        if (name.find("libhalyard") != std::string::npos) needed = name;
      }
      scope = ScopeOf(FolderOf(portico->path), portico->object.runpath, portico->object.rpath,
                      &closure.portico_loader, search.tokens);
    } else {
      // The runtime library is still searched for afterwards, in the preload scope set above.
      portico_not_found = UnresolvedLibrary{"libportico.so", closure.portico_needed_by,
                                            std::move(portico_rejected)};
    }
  }
  std::optional<Loaded> found = Load(needed, scope, search, reader, rejected);
  RuntimeLibrary library;
  if (found) library = FromObject(std::move(found->path), found->object);
  // When nothing is found, the outcome stays kNotFound and path holds the name that was searched
  // for.
  if (!found) library.path = needed;
  library.portico_path = std::move(portico_path);
  library.portico_needed = closure.needs_portico;
  library.rejected = std::move(rejected);
  library.portico_not_found = std::move(portico_not_found);
  return library;
}

std::optional<RuntimeLibrary> RuntimeLibraryFor(DependencyClosure& closure, bool follow,
                                                const LibrarySearch& search,
                                                const ObjectReader& reader) {
  // A closure with neither libportico.so nor CUDA imports, or follow being false, yields no
  // library at all rather than a kNotFound one.
  if (!follow || !(closure.needs_portico || ImportsCudaNames(closure))) return std::nullopt;
  RuntimeLibrary library = FindRuntimeLibrary(closure, search, reader);
  if (library.portico_not_found) {
    // Moved out and reset so that the missing libportico.so is reported once, through the closure.
    closure.unresolved.push_back(std::move(*library.portico_not_found));
    library.portico_not_found.reset();
  }
  return library;
}

}  // namespace portico::check
