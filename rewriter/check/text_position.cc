#include "text_position.h"

#include "utf8.h"

namespace regprune::check {

TextPosition TextPositionWalker::At(std::uint64_t offset) {
  if (offset > text_.size()) offset = text_.size();
  while (at_ < offset) {
    if (text_[at_] == '\n') {
      ++position_.line;
      position_.column = 1;
      ++at_;
      continue;
    }
    const std::uint64_t width = Utf8CharLength(text_, at_);
    if (at_ + width > offset) break;
    at_ += width;
    ++position_.column;
  }
  return position_;
}

}  // namespace regprune::check
