/*
 * Reduces a relative or absolute path to its components from the top of a git work tree, by text
 * alone, with no look at the file system.
 */
#include "work_tree_place.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace files {
namespace {

// Adds the components of `path` to `components`, "." dropped and ".."
// taking one back; false when ".." would leave the first.
bool Descend(std::vector<std::string_view>& components, std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Below "sub", "../../outside.cu" pops "sub" and then finds nothing left, so the path is
      // outside.
      if (components.empty()) return false;
      components.pop_back();
    } else {
      components.push_back(part);
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> PathFromTop(const WorkTreePlace& place, std::string_view path) {
  std::vector<std::string_view> components;
  // The top's components must be a strict prefix of the path's. "/rx/y.cu" fails on "r" against
  // "rx", and "/r" itself fails on length; a top of "/" has no components, so "/etc/a.cu" gives
  // "etc/a.cu".
  if (path.starts_with('/')) {
    std::vector<std::string_view> top;
    std::vector<std::string_view> absolute;
    if (!Descend(top, place.top) || !Descend(absolute, path) || absolute.size() <= top.size() ||
        !std::equal(top.begin(), top.end(), absolute.begin())) {
      return std::nullopt;
    }
    components.assign(absolute.begin() + static_cast<std::ptrdiff_t>(top.size()), absolute.end());
  } else if (!Descend(components, place.below) || !Descend(components, path) ||
             components.empty()) {
    // A relative path is read from below. Stepping out of the top, or ending at the top itself,
    // gives nothing.
    return std::nullopt;
  }
  std::string from_top;
  for (std::string_view part : components) {
    if (!from_top.empty()) from_top += '/';
    from_top.append(part);
  }
  return from_top;
}

}  // namespace files
