// The dynamic segment of an object as the dynamic linker reads it: through
// the program headers (PT_DYNAMIC) and the addresses its entries hold, not
// the section headers, which the linker never looks at. An object whose
// segment does not parse cannot be loaded, whatever its sections say.
//
//   Result<Done> checked = CheckDynamicSegment(elf, size, read_bytes);
//   if (!checked.ok()) return checked.error();  // "corrupt ELF object: ..."
#pragma once

#include <libelf.h>

#include <cstdint>

#include "check_result.h"
#include "cuda_traces.h"

namespace portico::check {

/// The most entries a dynamic segment may have; real ones have a few dozen.
inline constexpr uint64_t kMaxDynamicEntries = 1 << 16;

/// Checks the PT_DYNAMIC segment of an object of size bytes open in elf,
/// whose bytes read gives: that it lies inside the file and inside a loaded
/// segment, ends with DT_NULL, holds only tags a linker knows the range of,
/// and that its string table (DT_STRTAB, DT_STRSZ) lies inside a loaded
/// segment and holds the names its entries point at. An object without
/// PT_DYNAMIC passes: nothing is loaded dynamically.
Result<Done> CheckDynamicSegment(Elf* elf, uint64_t size, const ByteReader& read);

}  // namespace portico::check
