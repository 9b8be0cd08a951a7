/*
 * Checks UTF-8 decoding and validation: the lengths and code points of well-formed sequences, and
 * rejection of overlong forms, surrogates, values above the top code point, truncated sequences
 * and stray bytes. Two further tests place a single non-ASCII byte at every offset of texts of
 * various sizes. This checks that the fast scans of IsValidUtf8, IsAscii and AsciiPrefixLength
 * never skip a byte in a wide step or a tail.
 */
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

// For each rejected case, the decoder, the length function and the whole-text validator must all
// agree.
TEST(DecodeUtf8, DecodesWellFormedSequencesOnly) {
  struct Case {
    std::string bytes;
    char32_t code;  // meaningful when length > 0
    size_t length;  // 0: no well-formed sequence starts here
  };
  const Case cases[] = {
      {"a", 'a', 1},
      {std::string("\0", 1), 0, 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xEF\xBF\xBD", 0xFFFD, 3},
      {"\x80", 0, 0},              // a lone continuation byte
      {"\xC0\xAF", 0, 0},          // overlong
      {"\xE0\x80\xAF", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xE2\x82", 0, 0},          // cut off
      {"\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    std::optional<Utf8Char> decoded = DecodeUtf8(c.bytes, 0);
    if (c.length == 0) {
      EXPECT_FALSE(decoded) << c.bytes;
      // A byte that begins no sequence still counts as one byte, so a scan moves past it.
      EXPECT_EQ(Utf8CharLength(c.bytes, 0), 1u) << c.bytes;
      EXPECT_FALSE(IsValidUtf8(c.bytes)) << c.bytes;
    } else {
      ASSERT_TRUE(decoded) << c.bytes;
      EXPECT_EQ(decoded->code, c.code) << c.bytes;
      EXPECT_EQ(decoded->length, c.length) << c.bytes;
      EXPECT_EQ(Utf8CharLength(c.bytes, 0), c.length) << c.bytes;
      EXPECT_TRUE(IsValidUtf8(c.bytes)) << c.bytes;
    }
  }
  // At the end of the text there is no character, so the length is 0.
  EXPECT_EQ(Utf8CharLength("ab", 2), 0u);
}

TEST(IsValidUtf8, FindsAnInvalidBytePastLongAsciiRuns) {
  std::string text(1000, 'a');
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_TRUE(IsAscii(text));
  text += "\xC3\xA9";
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_FALSE(IsAscii(text));
  // Inserting at 997 puts the bad byte inside the long ASCII run, not at its end.
  text.insert(997, "\xFF");
  EXPECT_FALSE(IsValidUtf8(text));
}

// At every offset of texts around the sizes of the wide steps, so that each
// step and each tail meets one.
TEST(IsValidUtf8, SeesABeyondAsciiByteAtEveryOffset) {
  for (size_t size : {1, 7, 8, 31, 32, 33, 71, 100}) {
    for (size_t at = 0; at < size; ++at) {
      std::string invalid(size, 'a');
      // Exactly one bad byte, at position at; the rest is ASCII.
      invalid[at] = '\xFF';
      EXPECT_FALSE(IsValidUtf8(invalid)) << size << " " << at;
      EXPECT_FALSE(IsAscii(invalid)) << size << " " << at;
      std::string valid(size, 'a');
      // Inserting the valid pair grows the text by two bytes, so the check also covers sizes past
      // each boundary.
      valid.insert(at, "\xC3\xA9");
      EXPECT_TRUE(IsValidUtf8(valid)) << size << " " << at;
      EXPECT_FALSE(IsAscii(valid)) << size << " " << at;
      EXPECT_TRUE(IsAscii(std::string(size, 'a')));
      // The ASCII prefix ends exactly at the first non-ASCII byte.
      EXPECT_EQ(AsciiPrefixLength(invalid), at);
      EXPECT_EQ(AsciiPrefixLength(std::string(size, 'a')), size);
    }
  }
}

}  // namespace
}  // namespace common
