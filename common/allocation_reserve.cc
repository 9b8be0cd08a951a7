#include "allocation_reserve.h"

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace common {
namespace {

constexpr std::size_t kReserveSize = std::size_t{256} << 10;
void* reserve = nullptr;
std::string_view program_name;

void Write(std::string_view text) {
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
    // Nothing is left to tell it with.
  }
}

// The new handler: gives the reserve back and throws std::bad_alloc; with no
// reserve left, says so on standard error and ends the process (status 2).
void OnAllocationFailure() {
  if (reserve != nullptr) {
    std::free(reserve);
    reserve = nullptr;
    throw std::bad_alloc();
  }
  Write(program_name);
  Write(": cannot allocate memory\n");
  _exit(2);
}

}  // namespace

void InstallAllocationReserve(std::string_view program) {
  program_name = program;
  std::set_new_handler(OnAllocationFailure);
  AcquireAllocationReserve();
}

void AcquireAllocationReserve() {
  if (reserve == nullptr) reserve = std::malloc(kReserveSize);
}

}  // namespace common
