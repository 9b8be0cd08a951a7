#include "utf8.h"

#include <cstdint>
#include <cstring>

namespace common {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// The end of the run of ASCII bytes that starts at `i`: 32 bytes a step
// (four words, one test), then a word at a time.
std::size_t AsciiRunEnd(const unsigned char* p, std::size_t size, std::size_t i) {
  for (; i + 32 <= size; i += 32) {
    uint64_t words[4];
    std::memcpy(words, p + i, 32);
    if ((words[0] | words[1] | words[2] | words[3]) & kHighBits) break;
  }
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & kHighBits) break;
  }
  while (i < size && p[i] < 0x80) ++i;
  return i;
}

// Length of the well-formed sequence at p (with `left` bytes available), or 0.
std::size_t SequenceLength(const unsigned char* p, std::size_t left) {
  unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  auto continuation = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return i < left && p[i] >= lo && p[i] <= hi;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) return continuation(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
    unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;  // no surrogates
    return continuation(1, lo, hi) && continuation(2) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    return continuation(1, lo, hi) && continuation(2) && continuation(3) ? 4 : 0;
  }
  return 0;
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::optional<Utf8Char> DecodeUtf8(std::string_view text, std::size_t pos) {
  const unsigned char* p = Bytes(text) + pos;
  std::size_t length = SequenceLength(p, text.size() - pos);
  if (length == 0) return std::nullopt;
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = p[0] & kLeadMask[length];
  for (std::size_t i = 1; i < length; ++i) code = code << 6 | (p[i] & 0x3F);
  return Utf8Char{code, length};
}

std::size_t Utf8CharLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  std::size_t n = SequenceLength(Bytes(text) + pos, text.size() - pos);
  return n == 0 ? 1 : n;
}

bool IsValidUtf8(std::string_view text) {
  const unsigned char* p = Bytes(text);
  std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // Source text is mostly ASCII: skip it many bytes at a time.
    i = AsciiRunEnd(p, size, i);
    if (i >= size) break;
    std::size_t n = SequenceLength(p + i, size - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t AsciiPrefixLength(std::string_view text) {
  return AsciiRunEnd(Bytes(text), text.size(), 0);
}

bool IsAscii(std::string_view text) {
  return AsciiRunEnd(Bytes(text), text.size(), 0) == text.size();
}

}  // namespace common
