/*
 * Checks that an object's dynamic segment can be read as the dynamic linker reads it, returning
 * Done or an Error whose text begins "corrupt ELF object". The program headers are scanned first
 * for the loaded segments' file parts and the first PT_DYNAMIC. The dynamic entries are then read
 * through read, each as an 8-byte tag and an 8-byte value, up to DT_NULL. Both the segment's
 * address and the string table's must fall inside one loaded part, and each name offset must fall
 * inside the string table. An object with no dynamic segment, or one that names no library or
 * path, passes.
 */
#include "elf_dynamic_segment.h"

#include <elf.h>
#include <gelf.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "elf_handle.h"

namespace portico::check {
namespace {

Error Corrupt(const std::string& what) {
  return Error{"corrupt ELF object: dynamic segment: " + what};
}

std::string Hex(uint64_t value) {
  // Holds "0x", up to 16 hex digits of a 64-bit value and the NUL: 19 bytes.
  char text[19];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// The loaded segments' file parts, by address.
struct LoadedPart {
  uint64_t address;
  uint64_t offset;
  uint64_t size;
};

// The file offset of the bytes [address, address + length) of a loaded
// segment's file part, if they are all in one.
std::optional<uint64_t> FileOffset(const std::vector<LoadedPart>& parts, uint64_t address,
                                   uint64_t length) {
  for (const LoadedPart& part : parts) {
    // Subtracts only after the lower bound is checked, so nothing wraps. For example, a part at
    // 0x1000 with file offset 0 and size 0x2000, given address 0x1800 and length 0x100, yields
    // file offset 0x800.
    if (address < part.address || address - part.address > part.size) continue;
    if (length > part.size - (address - part.address)) continue;
    return part.offset + (address - part.address);
  }
  return std::nullopt;
}

// Tags of the generic range and of the operating system's and processor's
// ranges; anything else (a negative tag, one past DT_HIPROC) is no entry a
// linker reads.
bool KnownTagRange(int64_t tag) { return tag >= 0 && tag <= DT_HIPROC; }

bool TakesString(int64_t tag) {
  return tag == DT_NEEDED || tag == DT_SONAME || tag == DT_RPATH || tag == DT_RUNPATH;
}

}  // namespace

Result<Done> CheckDynamicSegment(Elf* elf, uint64_t size, const ByteReader& read) {
  size_t count = 0;
  if (elf_getphdrnum(elf, &count) != 0) {
    return Error{"corrupt ELF object: program header count: " + LibelfError()};
  }
  std::vector<LoadedPart> loaded;
  std::optional<GElf_Phdr> dynamic;
  // gelf_getphdr takes an int index, so no index beyond INT_MAX is asked for.
  for (size_t i = 0; i < count && i <= INT_MAX; ++i) {
    GElf_Phdr header;
    if (gelf_getphdr(elf, static_cast<int>(i), &header) == nullptr) {
      return Error{"corrupt ELF object: program header " + std::to_string(i) + ": " +
                   LibelfError()};
    }
    if (header.p_type == PT_LOAD) {
      loaded.push_back({header.p_vaddr, header.p_offset, header.p_filesz});
    } else if (header.p_type == PT_DYNAMIC && !dynamic) {
      dynamic = header;
    }
  }
  if (!dynamic) return Done{};
  // Written as a subtraction so that a huge offset plus size cannot wrap past the check.
  if (dynamic->p_offset > size || dynamic->p_filesz > size - dynamic->p_offset) {
    return Corrupt("lies past the end of the file");
  }
  if (!FileOffset(loaded, dynamic->p_vaddr, dynamic->p_filesz)) {
    return Corrupt("at " + Hex(dynamic->p_vaddr) + ", lies in no loaded segment");
  }
  // Trailing bytes short of a whole entry are ignored, so an 8-byte segment gives no entry and is
  // rejected below.
  const uint64_t entries = std::min<uint64_t>(dynamic->p_filesz / 16, kMaxDynamicEntries);
  if (entries == 0) return Corrupt("holds no entry, not even DT_NULL");
  std::vector<char> bytes(entries * 16);
  if (!read(dynamic->p_offset, std::span<char>(bytes))) return Corrupt("cannot be read");

  std::optional<uint64_t> strtab;
  std::optional<uint64_t> strsz;
  std::vector<uint64_t> string_offsets;
  bool ended = false;
  for (uint64_t i = 0; i < entries && !ended; ++i) {
    int64_t tag;
    uint64_t value;
    std::memcpy(&tag, &bytes[i * 16], 8);
    std::memcpy(&value, &bytes[i * 16 + 8], 8);
    if (tag == DT_NULL) {
      ended = true;
    } else if (!KnownTagRange(tag)) {
      return Corrupt("entry " + std::to_string(i) + " has the tag " +
                     Hex(static_cast<uint64_t>(tag)) + ", which no linker knows");
    } else if (tag == DT_STRTAB) {
      strtab = value;
    } else if (tag == DT_STRSZ) {
      strsz = value;
    } else if (TakesString(tag)) {
      string_offsets.push_back(value);
    }
  }
  // Because of the cap, a table whose DT_NULL lies past kMaxDynamicEntries is rejected too.
  if (!ended) return Corrupt("no DT_NULL ends its " + std::to_string(entries) + " entries");
  if (string_offsets.empty()) return Done{};
  if (!strtab || !strsz) return Corrupt("names libraries or paths but has no string table");
  const std::optional<uint64_t> strings = FileOffset(loaded, *strtab, *strsz);
  if (!strings || *strings > size || *strsz > size - *strings) {
    return Corrupt("its string table (DT_STRTAB " + Hex(*strtab) + ", " +
                   std::to_string(*strsz) + " bytes) lies in no loaded segment");
  }
  for (uint64_t offset : string_offsets) {
    if (offset >= *strsz) {
      return Corrupt("a name at offset " + std::to_string(offset) +
                     " lies past its string table (" + std::to_string(*strsz) + " bytes)");
    }
  }
  // The table need not end in NUL for the linker's sake, but the last name
  // must end inside it.
  char last = '\0';
  // With strsz 0, every name offset has already failed above, so this guard only keeps the read
  // from starting before the table.
  if (*strsz > 0 && !read(*strings + *strsz - 1, std::span<char>(&last, 1))) {
    return Corrupt("its string table cannot be read");
  }
  if (last != '\0') return Corrupt("its string table does not end in NUL");
  return Done{};
}

}  // namespace portico::check
