#include "processor_levels.h"

namespace portico::check {

std::vector<std::string> SupportedHwcapsSubfolders() {
  // GCC's runtime checks the same feature sets as glibc's levels, the
  // operating system's support for the AVX and AVX-512 registers included.
  __builtin_cpu_init();
  std::vector<std::string> subfolders;
  if (__builtin_cpu_supports("x86-64-v4")) subfolders.emplace_back("x86-64-v4");
  if (__builtin_cpu_supports("x86-64-v3")) subfolders.emplace_back("x86-64-v3");
  if (__builtin_cpu_supports("x86-64-v2")) subfolders.emplace_back("x86-64-v2");
  return subfolders;
}

}  // namespace portico::check
