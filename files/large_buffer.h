// Reserving the multi-megabyte buffers that hold whole texts.
#pragma once

#include <cstddef>
#include <string>

namespace files {

/// Reserves room for `size` bytes in `buffer` and, for large sizes, has the
/// system map all of that memory at once: touching a fresh page one at a time
/// costs a fault per 4 KiB, which dominates the copying of a text on machines
/// where faults are expensive. A hint only; nothing changes when the system
/// cannot do it.
void ReserveLargeBuffer(std::string& buffer, size_t size);

}  // namespace files
