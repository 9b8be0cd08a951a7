// The few UTF-8 facts the rewriter and portico-check need, from one decoder.
// A byte that does not begin a well-formed sequence counts as a character of
// its own, one byte wide.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace common {

/// One decoded character.
struct Utf8Char {
  char32_t code;
  std::size_t length;  ///< 1 to 4 bytes
};

/// Decodes the character that starts at `pos` (which must be inside `text`),
/// or nothing when the bytes there begin no well-formed sequence (overlong
/// forms, surrogates, values above U+10FFFF and cut-off sequences included).
std::optional<Utf8Char> DecodeUtf8(std::string_view text, std::size_t pos);

/// Byte length of the character that starts at `pos`: 1 to 4 for a valid
/// sequence, 1 for a byte that does not begin one, 0 at the end of `text`.
std::size_t Utf8CharLength(std::string_view text, std::size_t pos);

/// Whether all of `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

/// Whether all of `text` is ASCII.
bool IsAscii(std::string_view text);

/// How many bytes `text` begins with that are ASCII.
std::size_t AsciiPrefixLength(std::string_view text);

}  // namespace common

// The rewriter's code names these without the qualifier.
