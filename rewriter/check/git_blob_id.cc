/*
 * Computes SHA-1 for git blob ids. Update gathers bytes into 64-byte blocks and hands each full
 * one to Block, which folds it into state_. HexDigest pads the message through Update and prints
 * state_. StartGitBlobId returns a hash already fed the blob header.
 */
#include "git_blob_id.h"

#include <algorithm>
#include <cstring>

namespace regprune::check {
namespace {

std::uint32_t Rotate(std::uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

}  // namespace

void Sha1::Block(const unsigned char* block) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    // Words are read big-endian.
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | block[4 * i + 3];
  }
  // Expands the block's 16 words to 80.
  for (int i = 16; i < 80; ++i) w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  for (int i = 0; i < 80; ++i) {
    std::uint32_t f, k;
    // Eighty steps in four runs of 20, each with its own function and constant.
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const std::uint32_t next = Rotate(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rotate(b, 30);
    b = a;
    a = next;
  }
  // Adding the result to the state before it chains each block into the next.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

void Sha1::Update(std::string_view bytes) {
  length_ += bytes.size();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  // Tops up a part-filled buffer first and returns while it is still short of 64 bytes.
  if (buffered_ > 0) {
    const std::size_t take = std::min(left, sizeof buffer_ - buffered_);
    std::memcpy(buffer_ + buffered_, in, take);
    buffered_ += take;
    in += take;
    left -= take;
    if (buffered_ < sizeof buffer_) return;
    Block(buffer_);
    buffered_ = 0;
  }
  // Whole blocks are hashed straight from the input, and only the remainder is buffered.
  for (; left >= 64; in += 64, left -= 64) Block(in);
  std::memcpy(buffer_, in, left);
  buffered_ = left;
}

std::string Sha1::HexDigest() {
  // The length is read before padding, because the padding goes through Update and adds to
  // length_.
  const std::uint64_t bits = length_ * 8;
  const unsigned char pad = 0x80;
  Update(std::string_view(reinterpret_cast<const char*>(&pad), 1));
  const unsigned char zero = 0;
  while (buffered_ != 56) Update(std::string_view(reinterpret_cast<const char*>(&zero), 1));
  unsigned char length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  Update(std::string_view(reinterpret_cast<const char*>(length), 8));
  constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint32_t word : state_) {
    // Each word gives 8 hex digits, high first, 40 digits in all.
    for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(word >> shift) & 0xF];
  }
  return hex;
}

Sha1 StartGitBlobId(std::uint64_t size) {
  Sha1 hash;
  const std::string header = "blob " + std::to_string(size);
  // For size 5 this hashes the 7 bytes "blob 5" and a NUL; c_str storage guarantees the NUL is
  // there.
  hash.Update(std::string_view(header.data(), header.size() + 1));  // with its NUL
  return hash;
}

}  // namespace regprune::check
