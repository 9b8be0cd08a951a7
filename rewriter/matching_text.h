// The subject an expression is searched in.
//
// The regex engine will not let "." or a negated class match a byte that does
// not begin a valid UTF-8 sequence, yet such a byte must count as one
// character. So a text that is not valid UTF-8 is searched in a copy where each
// such byte is replaced by U+FFFD, and every offset found is mapped back; valid
// text, the usual case, is searched as it is, with no copy.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace regprune {

class MatchingText {
 public:
  /// `original` must outlive this object. Pass `known_valid` when the caller
  /// has already checked that `original` is valid UTF-8.
  explicit MatchingText(std::string_view original, bool known_valid = false);

  /// The bytes to search.
  std::string_view subject() const { return translated_ ? std::string_view(copy_) : original_; }

  /// The offset in the original text of offset `offset` of subject(). An offset
  /// inside an inserted U+FFFD maps to the end of the byte it stands for.
  size_t ToOriginal(size_t offset) const;

 private:
  std::string_view original_;
  bool translated_ = false;
  std::string copy_;
  std::vector<size_t> replacements_;  // subject offsets of every inserted U+FFFD
};

}  // namespace regprune
