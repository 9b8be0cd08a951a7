#include "cut_list.h"

namespace regprune::check {
namespace {

void AppendNumber(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

std::uint64_t ReadNumber(const std::string& in, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

}  // namespace

void CutList::Append(const OriginalCut& cut) {
  AppendNumber(encoded_, cut.offset - end_);
  AppendNumber(encoded_, cut.length);
  AppendNumber(encoded_, cut.pass);
  end_ = cut.offset + cut.length;
  ++count_;
}

void CutList::Clear() {
  encoded_.clear();
  end_ = 0;
  count_ = 0;
}

CutList::Reader::Reader(const CutList& list) : encoded_(list.encoded_) { Next(); }

void CutList::Reader::Next() {
  has_cut_ = at_ < encoded_.size();
  if (!has_cut_) return;
  cut_.offset = previous_end_ + ReadNumber(encoded_, at_);
  cut_.length = ReadNumber(encoded_, at_);
  cut_.pass = static_cast<std::uint32_t>(ReadNumber(encoded_, at_));
  previous_end_ = cut_.offset + cut_.length;
}

}  // namespace regprune::check
