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
// processors; the plain entry is the one every processor can use. With the
// extension bit, the low 32 bits index the glibc-hwcaps subfolder names.
constexpr uint64_t kHwcapExtension = uint64_t{1} << 62;
constexpr size_t kExtensionOffset = 32;
constexpr uint32_t kExtensionMagic = 0xeaa42174;
constexpr uint32_t kExtensionTagGlibcHwcaps = 1;
constexpr size_t kExtensionHeaderSize = 8;
constexpr size_t kExtensionSectionSize = 16;
// Entries with hardware-capability bits of the older kind: kept apart, used
// when a name has no other entry.
constexpr char kLegacyHwcaps[] = "\x01legacy";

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

// The glibc-hwcaps subfolder names of the extension section, by index;
// none when the cache has no such section. A section that does not fit is
// no section: its entries are then used by no processor.
std::vector<std::string> HwcapsSubfolders(std::string_view bytes) {
  std::vector<std::string> names;
  const uint64_t at = Read32(bytes, kExtensionOffset);
  if (at == 0 || at > bytes.size() || bytes.size() - at < kExtensionHeaderSize) return names;
  if (Read32(bytes, at) != kExtensionMagic) return names;
  const uint64_t count = Read32(bytes, at + 4);
  if (count > (bytes.size() - at - kExtensionHeaderSize) / kExtensionSectionSize) return names;
  for (uint64_t i = 0; i < count; ++i) {
    const size_t section = at + kExtensionHeaderSize + i * kExtensionSectionSize;
    if (Read32(bytes, section) != kExtensionTagGlibcHwcaps) continue;
    const uint64_t offset = Read32(bytes, section + 8);
    const uint64_t size = Read32(bytes, section + 12);
    if (offset > bytes.size() || size > bytes.size() - offset) return names;
    for (uint64_t j = 0; j + 4 <= size; j += 4) {
      std::optional<std::string_view> name = StringAt(bytes, Read32(bytes, offset + j));
      names.emplace_back(name ? *name : "");
    }
    return names;
  }
  return names;
}

}  // namespace

std::optional<std::string> LinkerCache::Find(
    const std::string& name, const std::vector<std::string>& hwcaps_subfolders) const {
  auto found = paths_.find(name);
  if (found == paths_.end()) return std::nullopt;
  const std::map<std::string, std::string>& entries = found->second;
  for (const std::string& subfolder : hwcaps_subfolders) {
    if (auto entry = entries.find(subfolder); entry != entries.end()) return entry->second;
  }
  if (auto plain = entries.find(""); plain != entries.end()) return plain->second;
  if (auto legacy = entries.find(kLegacyHwcaps); legacy != entries.end()) return legacy->second;
  return std::nullopt;
}

void LinkerCache::Add(std::string name, std::string path, std::string hwcaps_subfolder) {
  paths_[std::move(name)].emplace(std::move(hwcaps_subfolder), std::move(path));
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
  const std::vector<std::string> subfolders = HwcapsSubfolders(bytes);
  LinkerCache cache;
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
    const uint64_t hwcap = Read64(bytes, entry + 16);
    std::string subfolder;
    if ((hwcap & kHwcapExtension) != 0) {
      const uint64_t index = hwcap & 0xffffffff;
      // An index that names nothing is an entry no processor uses.
      if (index >= subfolders.size() || subfolders[index].empty()) continue;
      subfolder = subfolders[index];
    } else if (hwcap != 0) {
      subfolder = kLegacyHwcaps;
    }
    cache.Add(std::string(*name), std::string(*path), std::move(subfolder));
  }
  return cache;
}

}  // namespace portico::check
