// The few UTF-8 facts the rewriting needs. A byte that does not begin a valid
// sequence counts as a character of its own, one byte wide.
#pragma once

#include <cstddef>
#include <string_view>

namespace regprune {

/// Byte length of the character that starts at `pos`: 1 to 4 for a valid
/// sequence, 1 for a byte that does not begin one, 0 at the end of `text`.
size_t Utf8CharLength(std::string_view text, size_t pos);

/// Whether all of `text` is well-formed UTF-8 (no overlong forms, no
/// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace regprune
