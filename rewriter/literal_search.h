// Looking for a literal in a text, fast where it is rare.
//
//   LiteralSearch search("cudaMemcpy(", LiteralSearch::kExact);
//   for (size_t at = search.Find(text, 0); at != std::string_view::npos;
//        at = search.Find(text, at + 1)) ...
//
// Two bytes of the literal, the least common in source code, are compared
// with many places of the text at once (64 or 32 a step where the processor
// has AVX2, else 16); only where both agree is the whole literal compared.
// A byte search (memchr) for one byte pays a call per occurrence of that
// byte, and in source code even the rarest byte of a literal such as
// "__restrict__" stands every few dozen bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace regprune {

class LiteralSearch {
 public:
  enum Case {
    kExact,
    /// ASCII letters match either case; the literal is given in lower case.
    kIgnoreAsciiCase,
  };

  /// `literal` must not be empty.
  LiteralSearch(std::string literal, Case letter_case);

  /// The first offset at or after `from` where the literal stands in `text`,
  /// or npos.
  size_t Find(std::string_view text, size_t from) const;

  const std::string& literal() const { return literal_; }

  /// The first offset at or after `from` where any of `literals` stands in
  /// `text`, or npos: one look at the text for them all. At most
  /// kMostTogether literals, each of kExact case.
  static size_t FindAny(const std::vector<LiteralSearch>& literals, std::string_view text,
                        size_t from);
  static constexpr size_t kMostTogether = 16;

 private:
  bool StandsAt(const char* at) const;
  static bool AnyStandsAt(const std::vector<LiteralSearch>& literals, size_t n,
                          const unsigned* masks, unsigned bit, const char* at);
  // The loop of Find over [*pos, last_start] with 32-byte compares, where
  // the processor has them; leaves *pos where it stopped.
  size_t FindWide(const char* begin, size_t* pos, size_t last_start) const;
  static size_t FindAnyWide(const std::vector<LiteralSearch>& literals, const char* begin,
                            size_t* pos, size_t last_start);
  template <size_t N>
  static size_t FindAnyWideOf(const std::vector<LiteralSearch>& literals, const char* begin,
                              size_t* pos, size_t last_start);

  std::string literal_;
  bool ignore_case_;
  // The two compared first, and for each the bits set before comparing
  // (0x20 for a letter whose case is ignored, which makes it lower case).
  size_t first_ = 0;
  size_t second_ = 0;
  unsigned char first_fold_ = 0;
  unsigned char second_fold_ = 0;
};

}  // namespace regprune
