// The name git gives a file's contents: the SHA-1 of "blob SIZE\0" and the
// bytes, in hex. A diff's "index OLD..NEW" line names the two versions so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace regprune::check {

/// SHA-1, fed in pieces.
class Sha1 {
 public:
  void Update(std::string_view bytes);
  /// The digest in lower-case hex; the object is used up.
  std::string HexDigest();

 private:
  void Block(const unsigned char* block);

  std::uint32_t state_[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  unsigned char buffer_[64] = {};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

/// The blob id of a file of `size` bytes; feed the bytes to the returned
/// hash, then take its digest.
Sha1 StartGitBlobId(std::uint64_t size);

}  // namespace regprune::check
