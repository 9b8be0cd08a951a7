#include "library_search.h"

namespace portico_check {
namespace {

std::string Join(std::string_view folder, std::string_view name) {
  if (folder.empty()) folder = ".";
  std::string path(folder);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

void AddFolders(std::string_view search_path, std::string_view origin, const std::string& needed,
                std::vector<std::string>& candidates) {
  for (const std::string& folder : SplitSearchPath(search_path, false)) {
    candidates.push_back(Join(ExpandOrigin(folder, origin), needed));
  }
}

}  // namespace

std::vector<std::string> DefaultLibraryFolders() {
  return {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib", "/usr/lib"};
}

std::vector<std::string> SplitSearchPath(std::string_view path, bool semicolons_too) {
  std::vector<std::string> elements;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == ':' || (semicolons_too && path[i] == ';')) {
      elements.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return elements;
}

std::string ExpandOrigin(std::string_view path, std::string_view origin) {
  std::string expanded;
  size_t i = 0;
  while (i < path.size()) {
    if (path.substr(i, 9) == "${ORIGIN}") {
      expanded += origin;
      i += 9;
    } else if (path.substr(i, 7) == "$ORIGIN" && (i + 7 == path.size() || path[i + 7] == '/')) {
      expanded += origin;
      i += 7;
    } else {
      expanded += path[i++];
    }
  }
  return expanded;
}

std::vector<std::string> CandidateFiles(const std::string& needed,
                                        std::span<const LoaderPaths> chain,
                                        const LibrarySearch& search) {
  std::vector<std::string> candidates;
  if (needed.find('/') != std::string::npos) {
    candidates.push_back(chain.empty() ? needed : ExpandOrigin(needed, chain.front().origin));
    return candidates;
  }
  const bool own_runpath = !chain.empty() && chain.front().runpath.has_value();
  if (!own_runpath) {
    for (const LoaderPaths& loader : chain) {
      if (loader.runpath || !loader.rpath) continue;
      AddFolders(*loader.rpath, loader.origin, needed, candidates);
    }
  }
  for (const std::string& folder : search.library_path) candidates.push_back(Join(folder, needed));
  if (own_runpath) AddFolders(*chain.front().runpath, chain.front().origin, needed, candidates);
  if (std::optional<std::string> cached = search.cache.Find(needed)) candidates.push_back(*cached);
  for (const std::string& folder : search.default_folders)
    candidates.push_back(Join(folder, needed));
  return candidates;
}

bool IsReplacedLibrary(std::string_view needed) {
  const size_t slash = needed.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? needed : needed.substr(slash + 1);
  return name.starts_with("libcudart") || name.starts_with("libcuda.so") || name == "libportico.so";
}

}  // namespace portico_check
