/*
 * Builds the ordered, duplicate-free list of files the linker would try for a needed name. ScopeOf
 * is called once per object, parent before child, and expands its DT_RUNPATH or DT_RPATH into a
 * SearchScope whose rpath list is shared with the loader's when it adds nothing new.
 * CandidateFiles then reads that scope together with the LibrarySearch settings, and ExpandTokens,
 * through TokenLength, replaces the linker's $ tokens in both folders and slash names.
 */
#include "library_search.h"

#include <algorithm>
#include <unordered_set>

namespace portico::check {
namespace {

std::string Join(std::string_view folder, std::string_view name) {
  // An empty element stands for the current folder, so "" joined with "libz.so.1" gives
  // "./libz.so.1"; the slash is added only when missing, so "/usr/lib/" gives
  // "/usr/lib/libz.so.1".
  if (folder.empty()) folder = ".";
  std::string path(folder);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

std::vector<std::string> ExpandedFolders(std::string_view search_path, std::string_view origin,
                                         const TokenValues& tokens) {
  std::vector<std::string> folders;
  // DT_RPATH and DT_RUNPATH split at ':' only, unlike LD_LIBRARY_PATH; empty elements survive here
  // and become "." in Join.
  for (const std::string& folder : SplitSearchPath(search_path, false)) {
    folders.push_back(ExpandTokens(folder, origin, tokens));
  }
  return folders;
}

// The length of the token name at path[i] (just after a '$'), as the linker
// takes it: in braces, or ending the path or an element of it.
size_t TokenLength(std::string_view path, size_t i, std::string_view name) {
  // Braced form: for ORIGIN, "{ORIGIN}" gives 8, the braces included; an unclosed or misspelt
  // brace gives 0 and the '$' is then copied as it is.
  if (path.substr(i, 1) == "{") {
    return path.substr(i + 1, name.size() + 1) == std::string(name) + "}" ? name.size() + 2 : 0;
  }
  if (path.substr(i, name.size()) != name) return 0;
  const size_t end = i + name.size();
  // Unbraced, the name must end the path or its element, so "$ORIGINX" is no token and
  // "$ORIGIN/lib" is.
  return end == path.size() || path[end] == '/' ? name.size() : 0;
}

}  // namespace

SearchScope ScopeOf(const std::string& origin, const std::optional<std::string>& runpath,
                    const std::optional<std::string>& rpath, const SearchScope* loader,
                    const TokenValues& tokens) {
  SearchScope scope;
  scope.origin = origin;
  std::shared_ptr<const std::vector<std::string>> inherited =
      loader != nullptr ? loader->rpath_folders : nullptr;
  if (runpath) scope.runpath_folders = ExpandedFolders(*runpath, origin, tokens);
  std::vector<std::string> own;
  // An object with DT_RUNPATH contributes none of its DT_RPATH, but still passes its loader's list
  // on.
  if (!runpath && rpath) own = ExpandedFolders(*rpath, origin, tokens);
  // Most objects of a chain add nothing, or repeat what their loader begins
  // with ($ORIGIN in one folder): those share the loader's list.
  const bool adds_nothing =
      inherited != nullptr && own.size() <= inherited->size() &&
      std::equal(own.begin(), own.end(), inherited->begin());
  // Sharing also covers own being a prefix of the loader's list: own ["/app/lib"] under inherited
  // ["/app/lib", "/opt/lib"] reuses that vector. With nothing at all, rpath_folders stays null.
  if (adds_nothing || (own.empty() && inherited == nullptr)) {
    scope.rpath_folders = inherited;
    return scope;
  }
  auto folders = std::make_shared<std::vector<std::string>>();
  std::unordered_set<std::string_view> seen;
  const auto add = [&](const std::vector<std::string>& from) {
    for (const std::string& folder : from) {
      // First occurrence wins, own before inherited: own ["/a", "/b"] over inherited ["/b", "/c"]
      // gives ["/a", "/b", "/c"].
      if (seen.insert(folder).second) folders->push_back(folder);
    }
  };
  // seen points into own and *inherited, both alive until the end.
  add(own);
  if (inherited != nullptr) add(*inherited);
  scope.rpath_folders = std::move(folders);
  return scope;
}

std::vector<std::string> DefaultLibraryFolders() {
  return {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib", "/usr/lib"};
}

TokenValues LinkerTokenValues(bool multiarch, std::string_view platform,
                              std::vector<std::string> hwcaps_subfolders) {
  TokenValues tokens;
  tokens.hwcaps_subfolders = std::move(hwcaps_subfolders);
  tokens.lib = multiarch ? "lib/x86_64-linux-gnu" : "lib64";
  // An empty AT_PLATFORM falls back to "x86_64".
  tokens.platform = platform.empty() ? "x86_64" : std::string(platform);
  return tokens;
}

std::vector<std::string> SplitSearchPath(std::string_view path, bool semicolons_too) {
  std::vector<std::string> elements;
  size_t start = 0;
  // The loop runs to i == size so the last element is emitted: "a::b" gives ["a", "", "b"], and ""
  // gives one empty element.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == ':' || (semicolons_too && path[i] == ';')) {
      elements.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return elements;
}

std::string ExpandTokens(std::string_view path, std::string_view origin,
                         const TokenValues& tokens) {
  const std::pair<std::string_view, std::string_view> values[] = {
      {"ORIGIN", origin}, {"LIB", tokens.lib}, {"PLATFORM", tokens.platform}};
  std::string expanded;
  size_t i = 0;
  while (i < path.size()) {
    bool replaced = false;
    if (path[i] == '$') {
      // Tokens are tried in this order and the first match wins; a '$' before anything else is
      // kept literally. "$ORIGIN/../lib" with origin "/app/bin" gives "/app/bin/../lib".
      for (const auto& [name, value] : values) {
        if (size_t length = TokenLength(path, i + 1, name)) {
          expanded += value;
          i += 1 + length;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) expanded += path[i++];
  }
  return expanded;
}

std::vector<std::string> CandidateFiles(const std::string& needed, const SearchScope& needing,
                                        const LibrarySearch& search) {
  std::vector<std::string> candidates;
  if (needed.find('/') != std::string::npos) {
    // A slash name gets exactly one candidate, expanded but not searched.
    candidates.push_back(ExpandTokens(needed, needing.origin, search.tokens));
    return candidates;
  }
  // The same folder named twice finds the same file: it is tried once.
  std::unordered_set<std::string> seen;
  const auto add_one = [&](std::string path) {
    if (seen.insert(path).second) candidates.push_back(std::move(path));
  };
  const auto add = [&](std::string_view folder) {
    for (const std::string& subfolder : search.tokens.hwcaps_subfolders) {
      // For example, "/usr/lib/glibc-hwcaps/x86-64-v3/libz.so.1", before the plain
      // "/usr/lib/libz.so.1".
      add_one(Join(Join(folder, "glibc-hwcaps"), subfolder) + "/" + needed);
    }
    add_one(Join(folder, needed));
  };
  // Only an absent runpath lets rpath through: a DT_RUNPATH that expanded to no folders still
  // hides DT_RPATH.
  if (!needing.runpath_folders && needing.rpath_folders) {
    for (const std::string& folder : *needing.rpath_folders) add(folder);
  }
  for (const std::string& folder : search.library_path) add(folder);
  if (needing.runpath_folders) {
    for (const std::string& folder : *needing.runpath_folders) add(folder);
  }
  if (std::optional<std::string> cached =
          search.cache.Find(needed, search.tokens.hwcaps_subfolders)) {
    // The cache path goes through add_one too, so it is dropped when an earlier folder already
    // produced it.
    add_one(std::move(*cached));
  }
  for (const std::string& folder : search.default_folders) add(folder);
  return candidates;
}

namespace {

std::string_view FileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool IsReplacedLibrary(std::string_view needed) {
  const std::string_view name = FileName(needed);
  // Only the file name is compared; any name starting "libcudart" counts, whatever follows.
  return name.starts_with("libcudart") || name.starts_with("libcuda.so") || IsPorticoLibrary(name);
}

bool IsPorticoLibrary(std::string_view needed) { return FileName(needed) == "libportico.so"; }

}  // namespace portico::check
