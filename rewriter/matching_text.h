// The subject an expression is searched in.
//
// The regex engine will not let "." or a negated class match a byte that does
// not begin a valid UTF-8 sequence, yet such a byte must count as one
// character. So a text that is not valid UTF-8 is searched in a shadow copy
// where each such byte is replaced by U+FFFD, and every offset found is mapped
// back; valid text, the usual case, is searched as it is, with no copy.
//
//   MatchingText matching;
//   matching.Assign(text, IsValidUtf8(text));
//   ... search matching.subject() ...
//   size_t original = matching.ToOriginal(offset_in_subject);
//
// Cost of an invalid text: the shadow (the text plus two bytes per invalid
// byte) and a running count every 512 bytes, plus a bitmap of the invalid
// bytes (one bit per byte) where the text holds many U+FFFD of its own; all of it
// is kept across Assign calls, so a pass after pass reuses the same memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace regprune {

class MatchingText {
 public:
  MatchingText() = default;
  /// As Assign(original, known_valid || IsValidUtf8(original)).
  explicit MatchingText(std::string_view original, bool known_valid = false);

  /// Makes `original`, which must outlive its use here, the text to search;
  /// `valid` says whether it is well-formed UTF-8.
  void Assign(std::string_view original, bool valid);

  /// The bytes to search.
  std::string_view subject() const { return translated_ ? std::string_view(shadow_) : original_; }

  /// The offset in the original text of offset `offset` of subject(). An
  /// offset inside an inserted U+FFFD maps to the end of the byte it stands for.
  size_t ToOriginal(size_t offset) const;

 private:
  static constexpr size_t kBlockBytes = 512;

  // Whether the character at these offsets is a U+FFFD put in for a byte.
  bool StandsForInvalidByte(size_t original_offset, size_t subject_offset) const;

  std::string_view original_;
  bool translated_ = false;
  std::string shadow_;
  bool with_bitmap_ = false;              // the original holds many U+FFFD itself
  std::vector<size_t> own_replacements_;  // else: where it holds them, in order
  std::vector<uint64_t> invalid_bits_;    // with_bitmap_: bit i, original byte i is invalid
  std::vector<size_t> invalid_by_block_;  // invalid bytes before each block
};

}  // namespace regprune
