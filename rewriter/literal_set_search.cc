/*
 * Finds every place in a text where any of a set of literals stands, and tells a Sink of each in
 * increasing order of place. The constructor builds everything once: eight-byte heads, buckets of
 * literals grouped by their first three bytes, nibble tables saying which buckets a place may
 * hold, and an index of literals by first byte. FindAll runs FindWide over whole 32-byte blocks
 * where AVX2 is present, then FindNarrow from where it stopped. Both confirm each candidate
 * against a literal's head and tail.
 */
#include "literal_set_search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define REGPRUNE_WIDE_SEARCH 1
#endif

namespace regprune {

LiteralSetSearch::LiteralSetSearch(std::vector<std::string> literals)
    : literals_(std::move(literals)) {
  for (const std::string& literal : literals_) {
    longest_ = std::max(longest_, literal.size());
    Head head;
    const size_t n = std::min<size_t>(literal.size(), 8);
    // The head keeps the first bytes in memory order, just as a word of text is later read, so the
    // compare does not depend on byte order; a 3-byte literal gets three 0xff mask bytes, and the
    // other five are ignored.
    std::memcpy(&head.bytes, literal.data(), n);
    std::memset(&head.mask, 0xff, n);
    heads_.push_back(head);
    // This lets FindAcross stop its walk back at the first byte that no literal holds.
    for (char c : literal) in_literal_[static_cast<unsigned char>(c)] = true;
  }

  // Literals that share their first bytes share a bucket, where that costs
  // no extra place tried; the groups, in order, are then spread over the
  // buckets in runs of neighbours, whose bytes differ least.
  std::vector<uint32_t> order(literals_.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  auto prefix = [&](uint32_t i) { return std::string_view(literals_[i]).substr(0, kPrefix); };
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    // Ties on prefix are broken by index, so equal prefixes sit together and each group stays in
    // index order.
    return std::pair(prefix(a), a) < std::pair(prefix(b), b);
  });
  std::vector<std::pair<size_t, size_t>> groups;  // [begin, end) of order
  for (size_t i = 0; i < order.size(); ++i) {
    if (i == 0 || prefix(order[i]) != prefix(order[i - 1])) groups.emplace_back(i, i);
    groups.back().second = i + 1;
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    // Group g of G goes to bucket g*8/G: with three groups these are buckets 0, 2 and 5; with
    // twenty, groups 0 to 2 share bucket 0 and group 3 goes to bucket 1.
    const size_t bucket = g * kBuckets / groups.size();
    for (size_t i = groups[g].first; i < groups[g].second; ++i) {
      bucket_literals_[bucket].push_back({heads_[order[i]], order[i]});
    }
  }
  for (size_t bucket = 0; bucket < kBuckets; ++bucket) {
    const auto bit = static_cast<uint8_t>(1u << bucket);
    for (const Entry& entry : bucket_literals_[bucket]) {
      const std::string& literal = literals_[entry.literal];
      for (size_t k = 0; k < kPrefix; ++k) {
        if (k < literal.size()) {
          const auto c = static_cast<unsigned char>(literal[k]);
          // A place is allowed in a bucket only when both nibble entries of each of its three
          // bytes carry the bucket's bit; nibbles of different literals may combine, which admits
          // extra places that the head compare rejects, but a literal that stands there always
          // passes.
          low_[k][c & 0x0f] |= bit;
          high_[k][c >> 4] |= bit;
        } else {
          // A literal shorter than the prefix allows any byte after it.
          for (size_t n = 0; n < 16; ++n) {
            low_[k][n] |= bit;
            high_[k][n] |= bit;
          }
        }
      }
    }
  }

  for (const std::string& literal : literals_) {
    // Counting sort by first byte: .second first counts each byte's literals, and literal[0]
    // relies on no literal being empty.
    ++first_byte_[static_cast<unsigned char>(literal[0])].second;
  }
  uint32_t next = 0;
  // Prefix sums turn each count into a begin; end is reset to begin so that the next loop can use
  // it as a fill cursor.
  for (auto& [begin, end] : first_byte_) {
    begin = next;
    next += end;
    end = begin;
  }
  by_first_.resize(literals_.size());
  for (uint32_t i = 0; i < literals_.size(); ++i) {
    // Each placement advances end, so afterwards end is begin plus the count, and each byte's
    // literals are in index order.
    by_first_[first_byte_[static_cast<unsigned char>(literals_[i][0])].second++] = i;
  }
}

bool LiteralSetSearch::StandsAt(std::string_view text, size_t place, uint32_t literal) const {
  const std::string& l = literals_[literal];
  // Both tests keep a place past the text, or too near its end for the literal, from being read.
  if (place > text.size() || text.size() - place < l.size()) return false;
  // With fewer than eight bytes left, no word can be loaded; the literal fits, so a plain byte
  // compare decides.
  if (text.size() - place < 8) return std::memcmp(text.data() + place, l.data(), l.size()) == 0;
  uint64_t word;
  std::memcpy(&word, text.data() + place, 8);
  const Head& head = heads_[literal];
  return (word & head.mask) == head.bytes && TailStandsAt(text, place, literal);
}

void LiteralSetSearch::FindAcross(std::string_view text, size_t junction, Sink& sink) const {
  // A literal across the junction must cover text[junction], so a byte that no literal holds ends
  // the look at once.
  if (literals_.empty() || junction == 0 || junction >= text.size() ||
      !in_literal_[static_cast<unsigned char>(text[junction])]) {
    return;
  }
  size_t first = junction;
  // A literal can begin at most longest_ - 1 bytes before the junction and still reach it: with
  // junction 10 and longest_ 4, reach is 7, so only places 7, 8 and 9 are tried.
  const size_t reach = junction - std::min(junction, longest_ - 1);
  while (first > reach && in_literal_[static_cast<unsigned char>(text[first - 1])]) --first;
  for (size_t place = first; place < junction; ++place) {
    for (uint32_t literal : BeginningWith(text[place])) {
      // Keeps only literals that end after the junction; one ending at or before it lies wholly on
      // one side.
      if (place + literals_[literal].size() > junction && StandsAt(text, place, literal)) {
        sink.Found(place, literal);
      }
    }
  }
}

// Whether the bytes of `literal` past its head stand at `place`, where its
// head does and eight bytes are left.
bool LiteralSetSearch::TailStandsAt(std::string_view text, size_t place, uint32_t literal) const {
  const std::string& l = literals_[literal];
  // A literal of eight bytes or fewer is wholly covered by its head; a longer one needs its full
  // length left before its bytes from the ninth on are compared.
  return l.size() <= 8 || (text.size() - place >= l.size() &&
                           std::memcmp(text.data() + place + 8, l.data() + 8, l.size() - 8) == 0);
}

[[gnu::always_inline]] inline void LiteralSetSearch::TryBuckets(std::string_view text, size_t place,
                                                                unsigned buckets,
                                                                Sink& sink) const {
  if (text.size() - place < 8) [[unlikely]] {
    // Visits the set bits lowest first: for buckets 0b0101, bucket 0 is tried and then bucket 2.
    for (; buckets != 0; buckets &= buckets - 1) {
      for (const Entry& entry : bucket_literals_[std::countr_zero(buckets)]) {
        if (StandsAt(text, place, entry.literal)) sink.Found(place, entry.literal);
      }
    }
    return;
  }
  // Most places tried hold none of the literals: one word of the text,
  // compared with each literal's head, tells.
  uint64_t word;
  std::memcpy(&word, text.data() + place, 8);
  for (; buckets != 0; buckets &= buckets - 1) {
    for (const Entry& entry : bucket_literals_[std::countr_zero(buckets)]) {
      if ((word & entry.head.mask) == entry.head.bytes &&
          TailStandsAt(text, place, entry.literal)) {
        sink.Found(place, entry.literal);
      }
    }
  }
}

void LiteralSetSearch::FindNarrow(std::string_view text, size_t from, size_t to, Sink& sink) const {
  for (size_t place = from; place < to; ++place) {
    for (uint32_t literal : BeginningWith(text[place])) {
      if (StandsAt(text, place, literal)) sink.Found(place, literal);
    }
  }
}

#if defined(REGPRUNE_WIDE_SEARCH)
__attribute__((target("avx2"))) void LiteralSetSearch::FindWide(std::string_view text, size_t* from,
                                                                size_t to, Sink& sink) const {
  const char* const begin = text.data();
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  __m256i low[kPrefix], high[kPrefix];
  for (size_t k = 0; k < kPrefix; ++k) {
    // shuffle_epi8 looks up within each 128-bit half, so each 16-entry table is copied into both
    // halves.
    low[k] = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(low_[k].data())));
    high[k] = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(high_[k].data())));
  }
  // The buckets allowed at each of the 32 places from `block`; the loads
  // read 32 + kPrefix - 1 bytes.
  auto buckets_at = [&](const char* block) __attribute__((target("avx2"))) {
    __m256i allowed = _mm256_set1_epi8(-1);
    for (size_t k = 0; k < kPrefix; ++k) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + k));
      const __m256i lows = _mm256_and_si256(bytes, nibble);
      // The 16-bit shift drags the neighbouring byte's bits into each byte's top nibble; the mask
      // drops them and keeps bit 7 clear, so the shuffle reads a table entry rather than zero.
      const __m256i highs = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
      allowed = _mm256_and_si256(allowed, _mm256_and_si256(_mm256_shuffle_epi8(low[k], lows),
                                                           _mm256_shuffle_epi8(high[k], highs)));
    }
    return allowed;
  };
  auto try_places = [&](size_t at, __m256i allowed, uint32_t places)
      __attribute__((target("avx2"))) {
    alignas(32) uint8_t buckets[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(buckets), allowed);
    while (places != 0) {
      const int lane = std::countr_zero(places);
      places &= places - 1;
      TryBuckets(text, at + lane, buckets[lane], sink);
    }
  };
  const __m256i none = _mm256_setzero_si256();
  size_t at = *from;
  // buckets_at reads kPrefix - 1 bytes past its 32 places: with a 100-byte text, loads_end is 98,
  // the 64-byte loop covers 0 to 63, the 32-byte loop 64 to 95, and FindNarrow takes 96 on.
  const size_t loads_end = text.size() - std::min(text.size(), kPrefix - 1);
  // Two blocks a step, so that where places are rare most steps are one
  // test and one branch.
  for (; at + 64 <= to && at + 64 <= loads_end; at += 64) {
    const __m256i first = buckets_at(begin + at);
    const __m256i second = buckets_at(begin + at + 32);
    const auto first_places =
        ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(first, none)));
    const auto second_places =
        ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(second, none)));
    if ((first_places | second_places) == 0) continue;
    // The first block is told before the second, which keeps places in increasing order.
    if (first_places != 0) try_places(at, first, first_places);
    if (second_places != 0) try_places(at + 32, second, second_places);
  }
  for (; at + 32 <= to && at + 32 <= loads_end; at += 32) {
    const __m256i allowed = buckets_at(begin + at);
    const auto places =
        ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(allowed, none)));
    if (places != 0) try_places(at, allowed, places);
  }
  *from = at;
}
#else
void LiteralSetSearch::FindWide(std::string_view, size_t*, size_t, Sink&) const {}
#endif

void LiteralSetSearch::FindAll(std::string_view text, size_t from, size_t to, Sink& sink,
                               bool wide) const {
  // Clamping lets callers pass any bound; an empty or reversed range tells the sink nothing.
  to = std::min(to, text.size());
  if (from >= to || literals_.empty()) return;
#if defined(REGPRUNE_WIDE_SEARCH)
  // The CPU is asked once per process.
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (wide && has_avx2) FindWide(text, &from, to, sink);
#else
  (void)wide;
#endif
  // Starts wherever FindWide stopped, or at from when it did not run, so the last places of the
  // range are covered.
  FindNarrow(text, from, to, sink);
}

}  // namespace regprune
