/*
 * Walks an object's needed libraries breadth first, as the dynamic linker loads them, and gathers
 * into a DependencyClosure each object reached with its imports and CUDA traces, the needed names
 * it could not resolve, and where libportico.so enters. The nodes vector is the queue: the
 * starting object is pushed first and each library read for the first time is appended, so objects
 * come out in load order. Files already taken are recognized by identity when the reader gives
 * one, and by path otherwise. Settled names and missing folders are shared by the whole walk, so
 * later objects reuse what earlier ones learned.
 */
#include "dependency_walk.h"

#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace portico::check {
namespace {

struct WalkNode {
  std::string path;
  std::vector<std::string> needed;
  std::vector<ImportedSymbol> imports;
  CudaTraces cuda_traces;
  SearchScope scope;
  std::vector<OpenedLibrary> opened;
};

// What dlopen of name from an object in scope would take: the first
// candidate that reads as an object.
OpenedLibrary OpenByName(const std::string& name, const SearchScope& scope,
                         const LibrarySearch& search, const ObjectReader& reader) {
  // The path stays empty and is_portico false when no candidate can be read.
  OpenedLibrary opened{name, "", false};
  for (const std::string& candidate : CandidateFiles(name, scope, search)) {
    Result<ElfObject> library = reader(candidate);
    if (!library.ok()) continue;
    opened.path = candidate;
    opened.is_portico = library.value().soname && IsPorticoLibrary(*library.value().soname);
    break;
  }
  return opened;
}

std::string_view FolderPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  // Keeps the trailing slash ("lib/x.so" gives "lib/"), unlike FolderOf; the result serves only as
  // a key for missing_folders.
  return slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash + 1);
}

}  // namespace

// "a/b/x.so" gives "a/b", "/x.so" gives "/" so the root is kept, and "x.so" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

DependencyClosure WalkDependencies(const std::string& path, const std::string& origin,
                                   ElfObject object, bool follow, const LibrarySearch& search,
                                   const ObjectReader& reader) {
  std::vector<WalkNode> nodes;
  std::set<FileIdentity> taken_files;
  if (object.identity) taken_files.insert(*object.identity);
  std::unordered_set<std::string> taken_paths{path};
  SearchScope start_scope =
      ScopeOf(origin, object.runpath, object.rpath, nullptr, search.tokens);
  DependencyClosure closure;
  // Kept unless some object needs libportico.so, which is the case of a library preloaded beside
  // the application.
  closure.portico_loader = start_scope;
  nodes.push_back({path, std::move(object.needed), std::move(object.imports),
                   std::move(object.cuda_traces), std::move(start_scope), {}});
  // As the dynamic linker does: a name is looked for once, and a folder found
  // missing is not asked again.
  std::unordered_set<std::string> settled_names;
  std::unordered_set<std::string> missing_folders;
  // nodes grows while it is walked: index, not iterators.
  std::unordered_set<std::string> replaced;
  for (size_t index = 0; index < nodes.size(); ++index) {
    if (follow) {
      for (const std::string* name : {&nodes[index].cuda_traces.driver_library,
                                      &nodes[index].cuda_traces.runtime_library}) {
        if (name->empty()) continue;
        nodes[index].opened.push_back(OpenByName(*name, nodes[index].scope, search, reader));
      }
    }
    // Moved into a local because the loop below pushes onto nodes, which may reallocate and move
    // the element being read.
    const std::vector<std::string> needed = std::move(nodes[index].needed);
    for (const std::string& name : needed) {
      // A replaced name that is not libportico.so's own is one of NVIDIA's: it is searched for,
      // since the program needs it, but never walked into.
      const bool nvidia = IsReplacedLibrary(name) && !IsPorticoLibrary(name);
      if (IsReplacedLibrary(name)) {
        if (replaced.insert(name).second) closure.replaced_libraries.push_back(name);
        if (IsPorticoLibrary(name) && !closure.needs_portico) {
          closure.needs_portico = true;
          closure.portico_loader = nodes[index].scope;
          closure.portico_needed_by = nodes[index].path;
        }
        if (!nvidia) continue;
      }
      // A name needed by two objects is searched only from the first one's scope. Later requests
      // reuse that outcome, found or not, and add no second unresolved entry.
      if (!follow || !settled_names.insert(name).second) continue;
      UnresolvedLibrary unresolved{name, nodes[index].path, {}, nvidia};
      bool found = false;
      for (const std::string& candidate : CandidateFiles(name, nodes[index].scope, search)) {
        const std::string_view folder = FolderPart(candidate);
        if (missing_folders.contains(std::string(folder))) continue;
        Result<ElfObject> library = reader(candidate);
        if (!library.ok()) {
          if (library.error().folder_missing) missing_folders.emplace(folder);
          // An absent candidate is routine and not reported. One that exists but does not read as
          // an object is kept as a rejection.
          if (!library.error().not_found) {
            unresolved.rejected.push_back(library.error().text);
          }
          continue;
        }
        found = true;
        ElfObject& loaded = library.value();
        if (nvidia) {
          // libportico.so under NVIDIA's name is loaded from here; NVIDIA's
          // own library is not walked into.
          if (loaded.soname && IsPorticoLibrary(*loaded.soname) && !closure.needs_portico) {
            closure.needs_portico = true;
            closure.portico_loader = nodes[index].scope;
            closure.portico_needed_by = nodes[index].path;
            closure.portico_found_at = candidate;
          }
          break;
        }
        // insert's second is false when the file was already taken, so known means a repeat: it is
        // found but not walked again.
        const bool known = loaded.identity ? !taken_files.insert(*loaded.identity).second
                                           : !taken_paths.insert(candidate).second;
        if (!known) {
          SearchScope scope = ScopeOf(FolderOf(candidate), loaded.runpath, loaded.rpath,
                                      &nodes[index].scope, search.tokens);
          nodes.push_back({candidate, std::move(loaded.needed), std::move(loaded.imports),
                           std::move(loaded.cuda_traces), std::move(scope), {}});
        }
        break;
      }
      // Reached only when every candidate was skipped or unreadable.
      if (!found) closure.unresolved.push_back(std::move(unresolved));
    }
  }
  closure.objects.reserve(nodes.size());
  for (WalkNode& node : nodes) {
    closure.objects.push_back({std::move(node.path), std::move(node.imports),
                               std::move(node.cuda_traces), std::move(node.opened)});
  }
  return closure;
}

}  // namespace portico::check
