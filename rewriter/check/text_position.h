// Lines and columns of byte offsets in a text.
#pragma once

#include <cstdint>
#include <string_view>

namespace regprune::check {

/// 1-based line and column; columns count characters, a byte that begins no
/// valid UTF-8 sequence being one character, and a tab one too.
struct TextPosition {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  bool operator==(const TextPosition&) const = default;
};

/// Finds the positions of ascending offsets in one walk over the text.
class TextPositionWalker {
 public:
  explicit TextPositionWalker(std::string_view text) : text_(text) {}

  /// The position of `offset`, which is not less than the one asked before.
  /// An offset inside a character gives that character's position.
  TextPosition At(std::uint64_t offset);

 private:
  std::string_view text_;
  std::uint64_t at_ = 0;
  TextPosition position_;
};

}  // namespace regprune::check
