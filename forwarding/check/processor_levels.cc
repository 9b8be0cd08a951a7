#include "processor_levels.h"

#include <cpuid.h>

#include <cstdint>

namespace portico::check {
namespace {

struct Registers {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Registers Cpuid(unsigned leaf, unsigned subleaf = 0) {
  Registers r;
  if (__get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx) == 0) return {};
  return r;
}

bool Bit(unsigned value, int bit) { return ((value >> bit) & 1) != 0; }

// Which register states the operating system saves (XCR0); 0 without XSAVE.
uint64_t SavedStates(const Registers& basic) {
  if (!Bit(basic.ecx, 27)) return 0;  // OSXSAVE
  unsigned low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace

std::vector<std::string> SupportedHwcapsSubfolders() {
  // The feature sets of glibc's x86-64 levels, read from cpuid as ld.so
  // reads them, with the operating system's saving of the AVX and AVX-512
  // registers (not every compiler knows the levels by name).
  const Registers basic = Cpuid(1);
  const Registers extended = Cpuid(7, 0);
  const Registers amd = Cpuid(0x80000001);
  const uint64_t states = SavedStates(basic);
  const bool v2 = Bit(basic.ecx, 0) && Bit(basic.ecx, 9) && Bit(basic.ecx, 13) &&
                  Bit(basic.ecx, 19) && Bit(basic.ecx, 20) && Bit(basic.ecx, 23) &&
                  Bit(amd.ecx, 0);
  const bool ymm_saved = (states & 0x6) == 0x6;
  const bool v3 = v2 && ymm_saved && Bit(basic.ecx, 12) && Bit(basic.ecx, 22) &&
                  Bit(basic.ecx, 28) && Bit(basic.ecx, 29) && Bit(extended.ebx, 3) &&
                  Bit(extended.ebx, 5) && Bit(extended.ebx, 8) && Bit(amd.ecx, 5);
  const bool zmm_saved = (states & 0xe6) == 0xe6;
  const bool v4 = v3 && zmm_saved && Bit(extended.ebx, 16) && Bit(extended.ebx, 17) &&
                  Bit(extended.ebx, 28) && Bit(extended.ebx, 30) && Bit(extended.ebx, 31);
  std::vector<std::string> subfolders;
  if (v4) subfolders.emplace_back("x86-64-v4");
  if (v3) subfolders.emplace_back("x86-64-v3");
  if (v2) subfolders.emplace_back("x86-64-v2");
  return subfolders;
}

}  // namespace portico::check
