/*
 * Gives the regex engine a text it can search. Valid UTF-8 is used as it is; any other text is
 * copied into a shadow where each lone byte of 0x80 or more becomes a three-byte U+FFFD. Assign
 * builds that shadow along with per-block counts of such bytes, and a way to tell inserted U+FFFD
 * from ones the text already held. ToOriginal uses both to map a subject offset back.
 */
#include "matching_text.h"

#include <algorithm>

#include "large_buffer.h"
#include "utf8.h"

namespace regprune {
namespace {
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
// Each inserted character is two bytes wider than the byte it replaces.
constexpr size_t kWidening = kReplacementCharacter.size() - 1;
}  // namespace

MatchingText::MatchingText(std::string_view original, bool known_valid) {
  Assign(original, known_valid || common::IsValidUtf8(original));
}

void MatchingText::Assign(std::string_view original, bool valid) {
  original_ = original;
  translated_ = !valid;
  if (valid) return;

  // A U+FFFD of the shadow stands for an invalid byte unless the original
  // holds it itself: those few are listed; where they are many, a bitmap
  // marks the invalid bytes instead.
  own_replacements_.clear();
  for (size_t at = original.find(kReplacementCharacter); at != std::string_view::npos;
       at = original.find(kReplacementCharacter, at + kReplacementCharacter.size())) {
    own_replacements_.push_back(at);
  }
  // With a 6400-byte text, the list is kept for up to twelve own U+FFFD (96 bytes against 100); a
  // thirteenth switches to the bitmap.
  with_bitmap_ = own_replacements_.size() * sizeof(size_t) > original.size() / 64;
  if (with_bitmap_) own_replacements_.clear();
  invalid_bits_.assign(with_bitmap_ ? original.size() / 64 + 1 : 0, 0);
  invalid_by_block_.assign(original.size() / kBlockBytes + 1, 0);
  size_t invalid = 0;
  size_t next_block = 1;
  for (size_t pos = 0; pos < original.size();) {
    // Entry b holds the invalid bytes before offset b*512; a character that straddles a block
    // start is valid, so the count at pos equals the count at the boundary.
    for (; next_block * kBlockBytes <= pos; ++next_block) invalid_by_block_[next_block] = invalid;
    size_t n = common::Utf8CharLength(original, pos);
    // A byte of 0x80 or more that Utf8CharLength gives width one is the kind the shadow replaces.
    if (n == 1 && static_cast<unsigned char>(original[pos]) >= 0x80) {
      if (with_bitmap_) invalid_bits_[pos / 64] |= uint64_t{1} << (pos % 64);
      ++invalid;
    }
    pos += n;
  }
  for (; next_block < invalid_by_block_.size(); ++next_block) {
    invalid_by_block_[next_block] = invalid;
  }

  shadow_.clear();
  files::ReserveLargeBuffer(shadow_, original.size() + kWidening * invalid);
  size_t copied = 0;
  for (size_t pos = 0; pos < original.size();) {
    size_t n = common::Utf8CharLength(original, pos);
    if (n == 1 && static_cast<unsigned char>(original[pos]) >= 0x80) {
      // Valid runs are copied whole: a, 0xFF, b becomes a, EF BF BD, b, which is five bytes.
      shadow_.append(original, copied, pos - copied);
      shadow_.append(kReplacementCharacter);
      copied = pos + 1;
    }
    pos += n;
  }
  shadow_.append(original, copied);
}

bool MatchingText::StandsForInvalidByte(size_t original_offset, size_t subject_offset) const {
  if (with_bitmap_) return (invalid_bits_[original_offset / 64] >> (original_offset % 64)) & 1;
  return std::string_view(shadow_).substr(subject_offset, kReplacementCharacter.size()) ==
             kReplacementCharacter &&
         !std::binary_search(own_replacements_.begin(), own_replacements_.end(), original_offset);
}

size_t MatchingText::ToOriginal(size_t offset) const {
  if (!translated_) return offset;
  // Subject offset of original offset o is o + kWidening * (invalid bytes
  // before o): find the block, then the byte.
  size_t low = 0, high = invalid_by_block_.size() - 1;
  while (low < high) {
    size_t mid = (low + high + 1) / 2;
    // Finds the last block whose start in the subject is at or before offset.
    if (mid * kBlockBytes + kWidening * invalid_by_block_[mid] <= offset) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  size_t original = low * kBlockBytes;
  size_t subject = original + kWidening * invalid_by_block_[low];
  while (original < original_.size()) {
    size_t width = StandsForInvalidByte(original, subject) ? kReplacementCharacter.size() : 1;
    // For a, 0xFF, b, subject offset 2, inside the U+FFFD, gives original 2, and offset 4, the b,
    // also gives 2.
    if (subject + width > offset) return subject == offset ? original : original + 1;
    subject += width;
    ++original;
  }
  return original;
}

}  // namespace regprune
