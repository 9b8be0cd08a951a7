#include "dependency_walk.h"

#include <set>
#include <utility>

namespace portico_check {
namespace {

struct WalkNode {
  std::string path;
  ElfObject object;
  LoaderPaths paths;
  int loader;  // index of the node that needed it, -1 for the start
};

// The needing object first, then each object that loaded it.
std::vector<LoaderPaths> LoaderChain(const std::vector<WalkNode>& nodes, int index) {
  std::vector<LoaderPaths> chain;
  for (int i = index; i >= 0; i = nodes[i].loader) chain.push_back(nodes[i].paths);
  return chain;
}

}  // namespace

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
  LoaderPaths start_paths{origin, object.runpath, object.rpath};
  nodes.push_back({path, std::move(object), std::move(start_paths), -1});
  DependencyClosure closure;
  std::set<std::string> settled_names;  // needed names found or given up on
  std::set<std::string> taken_paths{path};
  // nodes grows while it is walked: index, not iterators.
  for (size_t index = 0; follow && index < nodes.size(); ++index) {
    const std::vector<std::string> needed = nodes[index].object.needed;
    for (const std::string& name : needed) {
      if (IsReplacedLibrary(name) || !settled_names.insert(name).second) continue;
      const std::vector<LoaderPaths> chain = LoaderChain(nodes, static_cast<int>(index));
      UnresolvedLibrary unresolved{name, nodes[index].path, {}};
      bool found = false;
      for (const std::string& candidate : CandidateFiles(name, chain, search)) {
        Result<ElfObject> library = reader(candidate);
        if (!library.ok()) {
          if (!library.error().not_found) {
            unresolved.rejected.push_back(candidate + ": " + library.error().text);
          }
          continue;
        }
        found = true;
        if (taken_paths.insert(candidate).second) {
          LoaderPaths paths{FolderOf(candidate), library.value().runpath, library.value().rpath};
          nodes.push_back(
              {candidate, std::move(library.value()), std::move(paths), static_cast<int>(index)});
        }
        break;
      }
      if (!found) closure.unresolved.push_back(std::move(unresolved));
    }
  }
  for (WalkNode& node : nodes) {
    closure.objects.push_back({std::move(node.path), std::move(node.object.imports)});
  }
  return closure;
}

}  // namespace portico_check
