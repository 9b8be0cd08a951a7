#include "matching_text.h"

#include <algorithm>

#include "utf8.h"

namespace regprune {
namespace {
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr size_t kWidening = kReplacementCharacter.size() - 1;
}  // namespace

MatchingText::MatchingText(std::string_view original, bool known_valid) : original_(original) {
  if (known_valid || IsValidUtf8(original)) return;
  translated_ = true;
  copy_.reserve(original.size() + original.size() / 8 + 16);
  size_t pos = 0;
  while (pos < original.size()) {
    size_t n = Utf8CharLength(original, pos);
    if (n == 1 && static_cast<unsigned char>(original[pos]) >= 0x80) {
      replacements_.push_back(copy_.size());
      copy_.append(kReplacementCharacter);
    } else {
      copy_.append(original.substr(pos, n));
    }
    pos += n;
  }
}

size_t MatchingText::ToOriginal(size_t offset) const {
  if (!translated_) return offset;
  size_t before =
      std::lower_bound(replacements_.begin(), replacements_.end(), offset) - replacements_.begin();
  if (before > 0 && offset < replacements_[before - 1] + kReplacementCharacter.size()) {
    return replacements_[before - 1] - kWidening * (before - 1) + 1;
  }
  return offset - kWidening * before;
}

}  // namespace regprune
