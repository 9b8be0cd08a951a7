#include "empty_match.h"

#include <string>
#include <string_view>

namespace regprune::check {

bool CanMatchEmpty(const re2::RE2& expression) {
  static constexpr std::string_view kNeighbours[] = {"", "\n", "a", " "};
  for (std::string_view before : kNeighbours) {
    for (std::string_view after : kNeighbours) {
      const std::string text = std::string(before) + std::string(after);
      // The engine judges assertions against the whole text, so a match
      // confined to [k, k) still sees both neighbours.
      if (expression.Match(re2::StringPiece(text), before.size(), before.size(),
                           re2::RE2::ANCHOR_BOTH, nullptr, 0)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace regprune::check
