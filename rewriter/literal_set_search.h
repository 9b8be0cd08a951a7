// Every place where any of a set of literals stands, in one look at a text
// whose cost does not grow with the number of literals.
//
//   LiteralSetSearch search({"cudaMemcpy", "cudaMalloc", "__restrict__"});
//   struct Count : LiteralSetSearch::Sink {
//     void Found(size_t place, uint32_t literal) override { ++places; }
//     size_t places = 0;
//   } count;
//   search.FindAll(text, 0, text.size(), count);
//
// The literals are spread over eight buckets. For each of the first three
// bytes of a place, two small tables give the buckets whose literals may
// have that byte there, one indexed by the byte's low four bits and one by
// its high four; the buckets all three bytes allow are those whose literals
// the place may begin. With AVX2 the tables are looked up for 32 places at
// once, so a step costs the same few instructions however many literals
// there are; only where a bucket is allowed are its literals compared.
// (LiteralSearch compares two bytes of each literal with every place: the
// cost of a look grows with the literals looked for.) Elsewhere, and for the
// last places of a text, each place's first byte names the literals that
// begin with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace regprune {

class LiteralSetSearch {
 public:
  /// Told of each place found, in increasing order of place; at one place,
  /// of each literal that stands there.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void Found(size_t place, uint32_t literal) = 0;
  };

  /// Literals of exact case, none empty; one may repeat another.
  explicit LiteralSetSearch(std::vector<std::string> literals);

  /// Tells `sink` of every place in [from, to) where a literal stands whole
  /// in `text`. `wide` false keeps to the byte-at-a-time look, for tests.
  void FindAll(std::string_view text, size_t from, size_t to, Sink& sink, bool wide = true) const;

  /// Tells `sink` of every place where a literal stands whole in `text`
  /// across offset `junction` (beginning before it and ending after it).
  void FindAcross(std::string_view text, size_t junction, Sink& sink) const;

  /// Whether literal `literal` stands whole in `text` at `place`.
  bool StandsAt(std::string_view text, size_t place, uint32_t literal) const;

  const std::vector<std::string>& literals() const { return literals_; }
  size_t longest() const { return longest_; }

 private:
  static constexpr size_t kBuckets = 8;
  static constexpr size_t kPrefix = 3;

  void FindNarrow(std::string_view text, size_t from, size_t to, Sink& sink) const;
  // The places of [from, *to) whose tables' lookups can be made with
  // whole-vector loads; leaves in *from where it stopped.
  void FindWide(std::string_view text, size_t* from, size_t to, Sink& sink) const;
  void TryBuckets(std::string_view text, size_t place, unsigned buckets, Sink& sink) const;
  bool TailStandsAt(std::string_view text, size_t place, uint32_t literal) const;
  // The literals whose first byte is `byte`.
  std::span<const uint32_t> BeginningWith(char byte) const {
    const auto [begin, end] = first_byte_[static_cast<unsigned char>(byte)];
    return std::span<const uint32_t>(by_first_).subspan(begin, end - begin);
  }

  std::vector<std::string> literals_;
  // Of each literal, its first eight bytes (fewer where it is shorter) as
  // one word, and the bits of the word they fill: most places tried differ
  // from a literal there, which one compare of a word tells.
  struct Head {
    uint64_t bytes = 0;
    uint64_t mask = 0;
  };
  std::vector<Head> heads_;
  size_t longest_ = 0;
  // Of each bucket, its literals with their heads, side by side: a place
  // tried is compared with each in turn.
  struct Entry {
    Head head;
    uint32_t literal;
  };
  std::array<std::vector<Entry>, kBuckets> bucket_literals_;
  // For byte k of a place: the buckets allowed by its low four bits, then
  // those allowed by its high four.
  alignas(16) std::array<std::array<uint8_t, 16>, kPrefix> low_{};
  alignas(16) std::array<std::array<uint8_t, 16>, kPrefix> high_{};
  // The literals that begin with each byte, as [begin, end) of by_first_.
  std::array<std::pair<uint32_t, uint32_t>, 256> first_byte_{};
  std::vector<uint32_t> by_first_;
  // Whether a byte stands in any literal: a literal across a junction
  // covers the byte after it, and the bytes back to where it begins.
  std::array<bool, 256> in_literal_{};
};

}  // namespace regprune
