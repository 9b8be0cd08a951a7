// The programs' allocation functions. Blocks of 2 MiB or more (the texts a
// run holds) are aligned to 2 MiB and offered to the system for transparent
// huge pages; everything else is plain malloc.
//
// Why: a text is touched in full soon after it is allocated, and where page
// faults are expensive (virtual machines above all) faulting it in 4 KiB at
// a time costs more than everything a run does to it: 4 MiB took 5.6 ms in
// 4 KiB pages and 0.4 ms in huge pages on the machine these programs are
// measured on (2026-12-16). The kernel's copy into the buffer (the read of
// the input) is faster into huge pages too. Where the system offers no huge pages, the
// advice changes nothing.
//
// Every form of new and delete that takes no alignment is defined here, so
// that each block is freed by the same family that allocated it (checkers
// such as AddressSanitizer and valgrind see malloc and free only).
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

void* AllocateOnce(std::size_t size) {
  if (size < kHugePage) return std::malloc(size == 0 ? 1 : size);
  const std::size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
  if (rounded < size) return nullptr;
  void* block = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
  if (block != nullptr) (void)madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return block;
}

void* Allocate(std::size_t size) {
  for (;;) {
    if (void* block = AllocateOnce(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateOrNull(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
