#include "matching_text.h"

#include <algorithm>
#include <bit>

#include "large_buffer.h"
#include "utf8.h"

namespace regprune {
namespace {
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr size_t kWidening = kReplacementCharacter.size() - 1;
}  // namespace

MatchingText::MatchingText(std::string_view original, bool known_valid) {
  Assign(original, known_valid || IsValidUtf8(original));
}

void MatchingText::Assign(std::string_view original, bool valid) {
  original_ = original;
  translated_ = !valid;
  if (valid) return;

  invalid_bits_.assign(original.size() / 64 + 1, 0);
  size_t invalid = 0;
  for (size_t pos = 0; pos < original.size();) {
    size_t n = Utf8CharLength(original, pos);
    if (n == 1 && static_cast<unsigned char>(original[pos]) >= 0x80) {
      invalid_bits_[pos / 64] |= uint64_t{1} << (pos % 64);
      ++invalid;
    }
    pos += n;
  }
  constexpr size_t kWordsPerBlock = kBlockBytes / 64;
  invalid_by_block_.assign(original.size() / kBlockBytes + 1, 0);
  for (size_t block = 1; block < invalid_by_block_.size(); ++block) {
    size_t count = invalid_by_block_[block - 1];
    for (size_t word = (block - 1) * kWordsPerBlock; word < block * kWordsPerBlock; ++word) {
      count += static_cast<size_t>(std::popcount(invalid_bits_[word]));
    }
    invalid_by_block_[block] = count;
  }

  shadow_.clear();
  ReserveLargeBuffer(shadow_, original.size() + kWidening * invalid);
  size_t copied = 0;
  for (size_t word = 0; word < invalid_bits_.size(); ++word) {
    for (uint64_t bits = invalid_bits_[word]; bits != 0; bits &= bits - 1) {
      size_t pos = word * 64 + static_cast<size_t>(std::countr_zero(bits));
      shadow_.append(original, copied, pos - copied);
      shadow_.append(kReplacementCharacter);
      copied = pos + 1;
    }
  }
  shadow_.append(original, copied);
}

size_t MatchingText::InvalidBefore(size_t original_offset) const {
  size_t bit = original_offset / kBlockBytes * kBlockBytes;
  size_t count = invalid_by_block_[original_offset / kBlockBytes];
  for (; bit + 64 <= original_offset; bit += 64) {
    count += static_cast<size_t>(std::popcount(invalid_bits_[bit / 64]));
  }
  if (bit < original_offset) {
    uint64_t below = (uint64_t{1} << (original_offset - bit)) - 1;
    count += static_cast<size_t>(std::popcount(invalid_bits_[bit / 64] & below));
  }
  return count;
}

size_t MatchingText::ToOriginal(size_t offset) const {
  if (!translated_) return offset;
  // Subject offset of original offset o is o + kWidening * InvalidBefore(o):
  // find the block, then the byte.
  size_t low = 0, high = invalid_by_block_.size() - 1;
  while (low < high) {
    size_t mid = (low + high + 1) / 2;
    if (mid * kBlockBytes + kWidening * invalid_by_block_[mid] <= offset) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  size_t original = low * kBlockBytes;
  size_t subject = original + kWidening * InvalidBefore(original);
  while (original < original_.size()) {
    bool invalid = (invalid_bits_[original / 64] >> (original % 64)) & 1;
    size_t width = invalid ? kReplacementCharacter.size() : 1;
    if (subject + width > offset) return subject == offset ? original : original + 1;
    subject += width;
    ++original;
  }
  return original;
}

}  // namespace regprune
