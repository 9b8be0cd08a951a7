#include "text_position.h"

#include <algorithm>
#include <cstring>

#include "utf8.h"

namespace regprune::check {

TextPosition TextPositionWalker::At(std::uint64_t offset) {
  if (offset > text_.size()) offset = text_.size();
  if (offset <= at_) return position_;
  // Whole lines are passed over by their line feeds, which no character of
  // more than one byte holds; only the last line's characters are counted.
  const char* from = text_.data() + at_;
  if (const void* feed = memrchr(from, '\n', offset - at_)) {
    const char* after_feed = static_cast<const char*>(feed) + 1;
    position_.line += static_cast<std::uint64_t>(std::count(from, after_feed, '\n'));
    position_.column = 1;
    at_ = static_cast<std::uint64_t>(after_feed - text_.data());
  }
  while (at_ < offset) {
    if (static_cast<unsigned char>(text_[at_]) < 0x80) {
      ++at_;
      ++position_.column;
      continue;
    }
    const std::uint64_t width = common::Utf8CharLength(text_, at_);
    if (at_ + width > offset) break;
    at_ += width;
    ++position_.column;
  }
  return position_;
}

}  // namespace regprune::check
