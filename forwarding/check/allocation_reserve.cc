/*
 * Holds one 256 KiB block back so the new handler can free it and still throw;
 * AcquireAllocationReserve takes it again afterwards.
 */
#include "allocation_reserve.h"

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace portico_check {
namespace {

constexpr size_t kReserveSize = size_t{256} << 10;
void* reserve = nullptr;

}  // namespace

void AcquireAllocationReserve() {
  if (reserve == nullptr) reserve = std::malloc(kReserveSize);
}

void OnAllocationFailure() {
  if (reserve != nullptr) {
    std::free(reserve);
    reserve = nullptr;
    // Throwing ends the failed operator new; returning would make it try again.
    throw std::bad_alloc();
  }
  static constexpr char kMessage[] = "portico-check: cannot allocate memory\n";
  if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
    // Nothing is left to tell it with.
  }
  _exit(2);
}

}  // namespace portico_check
