#include "literal_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define REGPRUNE_WIDE_SEARCH 1
#endif

namespace regprune {
namespace {

bool IsLowerAscii(unsigned char c) { return c >= 'a' && c <= 'z'; }

unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// A rough rank of how common a byte is in source code, most common highest:
// spaces, the frequent lower-case letters and the usual punctuation are
// common; capitals, digits and the rarer signs are not.
constexpr int RankOf(unsigned char c) {
  auto among = [c](std::string_view bytes) {
    return bytes.find(static_cast<char>(c)) != bytes.npos;
  };
  if (among(" \n\t")) return 10;
  if (among("etaoinsrlcdu")) return 9;
  if (among("(),;_=*.")) return 8;
  if (among("pmfhgby")) return 7;
  if (c >= 'a' && c <= 'z') return 6;
  if (c >= '0' && c <= '9') return 4;
  if (c >= 'A' && c <= 'Z') return 3;
  return 5;
}

// Ranked once, at compile time: every run builds the searches of its rules.
constexpr std::array<unsigned char, 256> kCommonness = [] {
  std::array<unsigned char, 256> ranks{};
  for (int c = 0; c < 256; ++c) {
    ranks[c] = static_cast<unsigned char>(RankOf(static_cast<unsigned char>(c)));
  }
  return ranks;
}();

int Commonness(unsigned char c) { return kCommonness[c]; }

// The first place among those whose bits are set in `mask` (bit i for the
// place `at` + i), in order, where `stands(place, bit)` holds, or npos: the
// step every vector loop takes after its compares, whatever their width.
template <typename Mask, typename Stands>
[[gnu::always_inline]] inline size_t FirstStanding(Mask mask, size_t at, Stands stands) {
  while (mask != 0) {
    const Mask bit = mask & -mask;
    const size_t start = at + static_cast<size_t>(std::countr_zero(mask));
    if (stands(start, bit)) return start;
    mask &= mask - 1;
  }
  return std::string_view::npos;
}

}  // namespace

LiteralSearch::LiteralSearch(std::string literal, Case letter_case)
    : literal_(std::move(literal)), ignore_case_(letter_case == kIgnoreAsciiCase) {
  // The rarest byte, then the rarest other byte (a different value where
  // there is one: two equal bytes tell less).
  auto rank = [&](size_t i) { return Commonness(static_cast<unsigned char>(literal_[i])); };
  for (size_t i = 1; i < literal_.size(); ++i) {
    if (rank(i) < rank(first_)) first_ = i;
  }
  second_ = first_ == 0 && literal_.size() > 1 ? 1 : 0;
  for (size_t i = 0; i < literal_.size(); ++i) {
    if (i == first_) continue;
    bool same = literal_[i] == literal_[first_];
    bool best_same = literal_[second_] == literal_[first_];
    if ((best_same && !same) || (same == best_same && rank(i) < rank(second_))) second_ = i;
  }
  if (ignore_case_) {
    if (IsLowerAscii(literal_[first_])) first_fold_ = 0x20;
    if (IsLowerAscii(literal_[second_])) second_fold_ = 0x20;
  }
}

bool LiteralSearch::StandsAt(const char* at) const {
  if (!ignore_case_) return std::memcmp(at, literal_.data(), literal_.size()) == 0;
  for (size_t i = 0; i < literal_.size(); ++i) {
    if (LowerAscii(static_cast<unsigned char>(at[i])) != static_cast<unsigned char>(literal_[i])) {
      return false;
    }
  }
  return true;
}

// Whether one of the first `n` literals whose mask has `bit` set stands at `at`.
// Inlined, so that with a constant `n` the loop unrolls as the compares do.
[[gnu::always_inline]] inline bool LiteralSearch::AnyStandsAt(
    const std::vector<LiteralSearch>& literals, size_t n, const unsigned* masks, unsigned bit,
    const char* at) {
  for (size_t i = 0; i < n; ++i) {
    if ((masks[i] & bit) != 0 && literals[i].StandsAt(at)) return true;
  }
  return false;
}

#if defined(REGPRUNE_WIDE_SEARCH)
// As the 16-byte loop of Find, 32 starts at a time, on processors that have
// AVX2: most of a search's time is this loop.
// The places among the 32 starting at `block` where both compared bytes
// agree, as bits.
__attribute__((target("avx2"), always_inline)) static inline unsigned PairMask(
    const char* block, size_t first_at, __m256i first, __m256i first_fold, size_t second_at,
    __m256i second, __m256i second_fold) {
  const __m256i a = _mm256_or_si256(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + first_at)), first_fold);
  const __m256i b = _mm256_or_si256(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + second_at)), second_fold);
  return static_cast<unsigned>(_mm256_movemask_epi8(
      _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second))));
}

__attribute__((target("avx2"))) size_t LiteralSearch::FindWide(const char* begin, size_t* pos,
                                                               size_t last_start) const {
  const __m256i first = _mm256_set1_epi8(literal_[first_]);
  const __m256i second = _mm256_set1_epi8(literal_[second_]);
  const __m256i first_fold = _mm256_set1_epi8(static_cast<char>(first_fold_));
  const __m256i second_fold = _mm256_set1_epi8(static_cast<char>(second_fold_));
  auto mask_at = [&](size_t at) __attribute__((target("avx2"))) {
    return PairMask(begin + at, first_, first, first_fold, second_, second, second_fold);
  };
  auto stands = [&](size_t start, auto) { return StandsAt(begin + start); };
  // 64 places a step where the literal is rare, so that most steps are one
  // test and one branch; then what is left 32 at a time.
  size_t at = *pos;
  for (; at + 63 <= last_start; at += 64) {
    const uint64_t mask = mask_at(at) | static_cast<uint64_t>(mask_at(at + 32)) << 32;
    if (const size_t found = FirstStanding(mask, at, stands); found != std::string_view::npos) {
      *pos = at;
      return found;
    }
  }
  for (; at + 31 <= last_start; at += 32) {
    if (const size_t found = FirstStanding(mask_at(at), at, stands);
        found != std::string_view::npos) {
      *pos = at;
      return found;
    }
  }
  *pos = at;
  return std::string_view::npos;
}
#endif

#if defined(REGPRUNE_WIDE_SEARCH)
// FindWide for N literals at once (N 0: as many as there are): each compares
// its own two bytes, and the places any of them passes are tried in order.
// Where N is a constant the compares unroll and the broadcast bytes stay in
// registers.
template <size_t N>
__attribute__((target("avx2"))) size_t LiteralSearch::FindAnyWideOf(
    const std::vector<LiteralSearch>& literals, const char* begin, size_t* pos,
    size_t last_start) {
  constexpr size_t kSlots = N == 0 ? kMostTogether : N;
  const size_t n = N == 0 ? literals.size() : N;
  __m256i first[kSlots], second[kSlots];
  size_t first_at[kSlots], second_at[kSlots];
  for (size_t i = 0; i < n; ++i) {
    first[i] = _mm256_set1_epi8(literals[i].literal_[literals[i].first_]);
    second[i] = _mm256_set1_epi8(literals[i].literal_[literals[i].second_]);
    first_at[i] = literals[i].first_;
    second_at[i] = literals[i].second_;
  }
  size_t at = *pos;
  for (; at + 31 <= last_start; at += 32) {
    const char* const block = begin + at;
    unsigned masks[kSlots];
    unsigned any = 0;
    for (size_t i = 0; i < n; ++i) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + first_at[i]));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + second_at[i]));
      masks[i] = static_cast<unsigned>(_mm256_movemask_epi8(
          _mm256_and_si256(_mm256_cmpeq_epi8(a, first[i]), _mm256_cmpeq_epi8(b, second[i]))));
      any |= masks[i];
    }
    auto stands = [&](size_t start, unsigned bit) {
      return AnyStandsAt(literals, n, masks, bit, begin + start);
    };
    if (const size_t found = FirstStanding(any, at, stands); found != std::string_view::npos) {
      *pos = at;
      return found;
    }
  }
  *pos = at;
  return std::string_view::npos;
}

__attribute__((target("avx2"))) size_t LiteralSearch::FindAnyWide(
    const std::vector<LiteralSearch>& literals, const char* begin, size_t* pos,
    size_t last_start) {
  switch (literals.size()) {
    case 2: return FindAnyWideOf<2>(literals, begin, pos, last_start);
    case 3: return FindAnyWideOf<3>(literals, begin, pos, last_start);
    case 4: return FindAnyWideOf<4>(literals, begin, pos, last_start);
    case 5: return FindAnyWideOf<5>(literals, begin, pos, last_start);
    case 6: return FindAnyWideOf<6>(literals, begin, pos, last_start);
    default: return FindAnyWideOf<0>(literals, begin, pos, last_start);
  }
}
#endif

size_t LiteralSearch::FindAny(const std::vector<LiteralSearch>& literals, std::string_view text,
                              size_t from) {
  size_t pos = from;
  size_t longest = 0;
  for (const LiteralSearch& literal : literals)
    longest = std::max(longest, literal.literal_.size());
  if (literals.size() > 1 && literals.size() <= kMostTogether && from <= text.size() &&
      text.size() - from >= longest) {
    const char* const begin = text.data();
    const size_t last_start = text.size() - longest;
#if defined(REGPRUNE_WIDE_SEARCH)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (has_avx2) {
      const size_t found = FindAnyWide(literals, begin, &pos, last_start);
      if (found != std::string_view::npos) return found;
    }
#endif
#if defined(__SSE2__)
    const size_t n = literals.size();
    __m128i first[kMostTogether], second[kMostTogether];
    for (size_t i = 0; i < n; ++i) {
      first[i] = _mm_set1_epi8(literals[i].literal_[literals[i].first_]);
      second[i] = _mm_set1_epi8(literals[i].literal_[literals[i].second_]);
    }
    unsigned masks[kMostTogether];
    for (; pos + 15 <= last_start; pos += 16) {
      unsigned any = 0;
      for (size_t i = 0; i < n; ++i) {
        const LiteralSearch& l = literals[i];
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + pos + l.first_));
        const __m128i b =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + pos + l.second_));
        masks[i] = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(a, first[i]), _mm_cmpeq_epi8(b, second[i]))));
        any |= masks[i];
      }
      auto stands = [&](size_t start, unsigned bit) {
        return AnyStandsAt(literals, n, masks, bit, begin + start);
      };
      if (const size_t found = FirstStanding(any, pos, stands); found != std::string_view::npos) {
        return found;
      }
    }
#endif
  }
  // The last few places one literal at a time (or all of them, on a
  // processor without vector compares).
  size_t first = std::string_view::npos;
  for (const LiteralSearch& literal : literals) first = std::min(first, literal.Find(text, pos));
  return first;
}

size_t LiteralSearch::Find(std::string_view text, size_t from) const {
  const size_t m = literal_.size();
  if (from > text.size() || text.size() - from < m) return std::string_view::npos;
  const char* const begin = text.data();
  const size_t last_start = text.size() - m;
  size_t pos = from;
#if defined(REGPRUNE_WIDE_SEARCH)
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2) {
    if (size_t found = FindWide(begin, &pos, last_start); found != std::string_view::npos) {
      return found;
    }
  }
#endif
#if defined(__SSE2__)
  // 16 starts at a time; the loads reach at most last_start + m - 1 + 15.
  const __m128i first = _mm_set1_epi8(literal_[first_]);
  const __m128i second = _mm_set1_epi8(literal_[second_]);
  const __m128i first_fold = _mm_set1_epi8(static_cast<char>(first_fold_));
  const __m128i second_fold = _mm_set1_epi8(static_cast<char>(second_fold_));
  for (; pos + 15 <= last_start; pos += 16) {
    const __m128i a = _mm_or_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + pos + first_)), first_fold);
    const __m128i b = _mm_or_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + pos + second_)), second_fold);
    const auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
    const size_t found =
        FirstStanding(mask, pos, [&](size_t start, unsigned) { return StandsAt(begin + start); });
    if (found != std::string_view::npos) return found;
  }
#endif
  const auto first_byte = static_cast<unsigned char>(literal_[first_]);
  for (; pos <= last_start; ++pos) {
    if ((static_cast<unsigned char>(begin[pos + first_]) | first_fold_) == first_byte &&
        StandsAt(begin + pos)) {
      return pos;
    }
  }
  return std::string_view::npos;
}

}  // namespace regprune
