/*
 * Reserves a string's room and, where MADV_POPULATE_WRITE exists and the capacity is at least 1
 * MiB, has the kernel fault in every whole page of that capacity in one call; failure of the
 * advice is ignored.
 */
#include "large_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace files {
namespace {
constexpr size_t kWorthPrefaulting = size_t{1} << 20;
}  // namespace

void ReserveLargeBuffer(std::string& buffer, size_t size) {
  buffer.reserve(size);
#ifdef MADV_POPULATE_WRITE
  if (buffer.capacity() < kWorthPrefaulting) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Start is rounded up and end rounded down to page boundaries, so only pages wholly inside the
  // buffer are advised: with 4096-byte pages, data at 0x1010 gives start 0x2000.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(buffer.data()) + page - 1) & ~(page - 1);
  const uintptr_t end =
      (reinterpret_cast<uintptr_t>(buffer.data()) + buffer.capacity()) & ~(page - 1);
  if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}

}  // namespace files
