#include "link_target_path.h"

#include <filesystem>
#include <optional>

namespace regprune::check {
namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

}  // namespace

std::string LinkTargetPath(const std::string& path, files::FileSystem& files) {
  std::string followed = path;
  int links = 0;
  for (std::optional<std::string> target; (target = files.SymbolicLinkTarget(followed));) {
    if (++links > kMaxLinks || target->empty()) return path;
    if (target->starts_with('/')) {
      followed = std::move(*target);
    } else {
      const std::size_t slash = followed.rfind('/');
      followed =
          slash == std::string::npos ? std::move(*target) : followed.substr(0, slash + 1) + *target;
    }
  }
  // A dangling link is reported under the name it was given.
  if (links == 0 || !files.Identify(followed)) return path;
  // "x/../a.cu" is "a.cu" unless x is itself a link elsewhere: kept only when
  // both name the same file.
  std::string normal = std::filesystem::path(followed).lexically_normal().string();
  if (normal != followed && !normal.empty() && files.Identify(normal) &&
      files.Identify(normal) == files.Identify(followed)) {
    return normal;
  }
  return followed;
}

}  // namespace regprune::check
