/*
 * Writes git's binary patch body. AppendLiteral deflates one side, splits the result into 52-byte
 * pieces and encodes each as a base85 line that leads with a length letter. The new side is
 * written first and then the old, so the patch can be applied either way.
 */
#include "git_binary_patch.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "zlib_deflate.h"

namespace regprune::check {
namespace {

constexpr std::size_t kLineBytes = 52;

void AppendLiteral(std::string& out, std::string_view bytes) {
  auto packed = ZlibDeflate(bytes);
  // Deflating in memory fails only when memory runs out.
  if (!packed.ok()) throw std::bad_alloc();
  // The size given is the size before deflating.
  out += "literal " + std::to_string(bytes.size()) + "\n";
  std::string_view data = packed.value();
  while (!data.empty()) {
    // 52 bytes make 13 groups of five digits, 65 in all; only the last line is shorter.
    const std::size_t take = std::min(data.size(), kLineBytes);
    out += GitBase85Line(data.substr(0, take));
    out += '\n';
    data.remove_prefix(take);
  }
  out += '\n';
}

}  // namespace

std::string GitBase85Line(std::string_view bytes) {
  static constexpr char kDigits[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&()*+-;<=>?@^_`{|}~";
  // One byte gives 'A', 26 give 'Z', 27 give 'a' and 52 give 'z'.
  std::string line(1, bytes.size() <= 26 ? static_cast<char>('A' + bytes.size() - 1)
                                         : static_cast<char>('a' + bytes.size() - 27));
  for (std::size_t pos = 0; pos < bytes.size(); pos += 4) {
    // A last group of fewer than four bytes is padded with zeros.
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint32_t byte =
          pos + i < bytes.size() ? static_cast<unsigned char>(bytes[pos + i]) : 0;
      // The first byte goes into the highest bits.
      group |= byte << (24 - 8 * i);
    }
    char digits[5];
    // Digits are filled from the last, so the most significant digit comes first; 85 to the fifth
    // exceeds 2^32, so five digits hold any group.
    for (int d = 4; d >= 0; --d) {
      digits[d] = kDigits[group % 85];
      group /= 85;
    }
    line.append(digits, 5);
  }
  return line;
}

void AppendGitBinaryPatch(std::string& out, std::string_view old_bytes,
                          std::string_view new_bytes) {
  out += "GIT binary patch\n";
  AppendLiteral(out, new_bytes);
  AppendLiteral(out, old_bytes);
}

}  // namespace regprune::check
