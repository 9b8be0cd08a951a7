#include "linker_cache.h"

#include <cstdint>
#include <cstring>

namespace portico::check {
namespace {

// The layout written by ldconfig: a 48-byte header, then 24-byte entries,
// then the strings; string offsets count from the start of the header.
constexpr std::string_view kMagic = "glibc-ld.so.cache1.1";
constexpr size_t kHeaderSize = 48;
constexpr size_t kEntrySize = 24;
constexpr size_t kCountOffset = 20;
constexpr size_t kFlagsOffset = 28;

// Entry flags: the type bits say ELF for glibc, the architecture bits x86-64.
constexpr uint32_t kTypeMask = 0x00ff;
constexpr uint32_t kTypeElfLibc6 = 0x0003;
constexpr uint32_t kArchMask = 0xff00;
constexpr uint32_t kArchX8664 = 0x0300;

// Header flags: byte order, unset by older writers.
constexpr uint8_t kEndianMask = 3;
constexpr uint8_t kEndianUnset = 0;
constexpr uint8_t kEndianLittle = 2;

// Entries whose hardware-capability field is set name copies for particular
// processors; the plain entry is the one every processor can use.
constexpr uint64_t kHwcapExtension = uint64_t{1} << 62;

uint32_t Read32(std::string_view bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

uint64_t Read64(std::string_view bytes, size_t offset) {
  uint64_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// A NUL-terminated string at offset, or nothing when it does not end inside.
std::optional<std::string_view> StringAt(std::string_view bytes, uint32_t offset) {
  if (offset >= bytes.size()) return std::nullopt;
  const size_t end = bytes.find('\0', offset);
  if (end == std::string_view::npos) return std::nullopt;
  return bytes.substr(offset, end - offset);
}

}  // namespace

std::optional<std::string> LinkerCache::Find(const std::string& name) const {
  auto found = paths_.find(name);
  if (found == paths_.end()) return std::nullopt;
  return found->second;
}

void LinkerCache::Add(std::string name, std::string path) {
  paths_.emplace(std::move(name), std::move(path));
}

Result<LinkerCache> ParseLinkerCache(std::string_view bytes) {
  if (bytes.size() < kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic) {
    return Error{"not a linker cache in the format " + std::string(kMagic)};
  }
  const uint8_t endian = static_cast<uint8_t>(bytes[kFlagsOffset]) & kEndianMask;
  if (endian != kEndianUnset && endian != kEndianLittle) {
    return Error{"a linker cache for another byte order"};
  }
  const uint64_t count = Read32(bytes, kCountOffset);
  if (count > (bytes.size() - kHeaderSize) / kEntrySize) {
    return Error{"corrupt linker cache: " + std::to_string(count) + " entries do not fit in its " +
                 std::to_string(bytes.size()) + " bytes"};
  }
  LinkerCache cache;
  LinkerCache processor_specific;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t entry = kHeaderSize + i * kEntrySize;
    const uint32_t flags = Read32(bytes, entry);
    if ((flags & kTypeMask) != kTypeElfLibc6 || (flags & kArchMask) != kArchX8664) continue;
    std::optional<std::string_view> name = StringAt(bytes, Read32(bytes, entry + 4));
    std::optional<std::string_view> path = StringAt(bytes, Read32(bytes, entry + 8));
    if (!name || !path) {
      return Error{"corrupt linker cache: entry " + std::to_string(i) +
                   " has a string offset out of range"};
    }
    const bool for_some_processors = (Read64(bytes, entry + 16) & kHwcapExtension) != 0;
    (for_some_processors ? processor_specific : cache).Add(std::string(*name), std::string(*path));
  }
  // A name that only has processor-specific entries still resolves.
  for (const auto& [name, path] : processor_specific.paths_) cache.Add(name, path);
  return cache;
}

}  // namespace portico::check
