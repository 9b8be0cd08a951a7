#include "cut_list.h"

#include <algorithm>

namespace regprune::check {
namespace {

void AppendNumber(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

std::uint64_t ReadNumber(std::string_view in, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

// A byte below kLongForm is a short cut: the gap in bits 4-6, the length less
// one in bits 0-3, the pass that of the cut before.
constexpr unsigned char kLongForm = 0x80;
constexpr std::uint64_t kShortGaps = 8;
constexpr std::uint64_t kShortLengths = 16;

// Blocks double from a few KiB (most files have few cuts) to somewhat under
// 1 MiB, which leaves the allocator's own header room in a round size; a
// block is closed once a cut of the longest form might not fit (a marker and
// three numbers of up to 10 bytes).
constexpr std::size_t kFirstBlockBytes = 4096 - 64;
constexpr std::size_t kBlockBytes = (std::size_t{1} << 20) - 64;
constexpr std::size_t kLongestCut = 31;

}  // namespace

void CutList::Append(const OriginalCut& cut) {
  if (blocks_.empty() || blocks_.back().size() + kLongestCut > blocks_.back().capacity()) {
    const std::size_t bytes =
        blocks_.empty() ? kFirstBlockBytes : std::min(kBlockBytes, 2 * blocks_.back().capacity());
    blocks_.emplace_back().reserve(bytes);
  }
  std::string& encoded = blocks_.back();
  const std::size_t before = encoded.size();
  const std::uint64_t gap = cut.offset - end_;
  if (gap < kShortGaps && cut.length >= 1 && cut.length <= kShortLengths && cut.pass == pass_) {
    encoded += static_cast<char>(gap << 4 | (cut.length - 1));
  } else {
    encoded += static_cast<char>(kLongForm);
    AppendNumber(encoded, gap);
    AppendNumber(encoded, cut.length);
    AppendNumber(encoded, cut.pass);
  }
  encoded_bytes_ += encoded.size() - before;
  end_ = cut.offset + cut.length;
  pass_ = cut.pass;
  ++count_;
}

void CutList::Clear() {
  blocks_.clear();
  encoded_bytes_ = 0;
  end_ = 0;
  pass_ = 0;
  count_ = 0;
}

CutList::Reader::Reader(const CutList& list) : blocks_(list.blocks_) { Next(); }

void CutList::Reader::Next() {
  if (block_ < blocks_.size() && at_ == blocks_[block_].size()) {
    ++block_;
    at_ = 0;
  }
  has_cut_ = block_ < blocks_.size() && at_ < blocks_[block_].size();
  if (!has_cut_) return;
  const std::string_view encoded = blocks_[block_];
  const auto first = static_cast<unsigned char>(encoded[at_++]);
  if (first < kLongForm) {
    cut_.offset = previous_end_ + (first >> 4);
    cut_.length = (first & 0x0F) + 1;
  } else {
    cut_.offset = previous_end_ + ReadNumber(encoded, at_);
    cut_.length = ReadNumber(encoded, at_);
    cut_.pass = static_cast<std::uint32_t>(ReadNumber(encoded, at_));
  }
  previous_end_ = cut_.offset + cut_.length;
}

}  // namespace regprune::check
