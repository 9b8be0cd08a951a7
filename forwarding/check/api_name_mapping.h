// The driver API names that cuda.h turns into others by macro, so that a
// program written with cuMemAlloc imports cuMemAlloc_v2: what a source file
// calls is judged by the name the program built from it will import.
//
//   const HeaderMapping* mapping = FindHeaderMapping("cuMemAlloc");
//   mapping->cuda12 == "cuMemAlloc_v2"
//
// The names are CUDA 12's, the declarations libportico.so presents, with the
// default stream per process (without CUDA_API_PER_THREAD_DEFAULT_STREAM,
// which maps many more names to _ptds and _ptsz ones). CUDA 13's cuda.h maps
// some names otherwise, or maps names that CUDA 12's leaves alone; each row
// says what CUDA 13 makes of its name too.
#pragma once

#include <span>
#include <string_view>

namespace portico::check {

struct HeaderMapping {
  /// The name a program is written with.
  std::string_view written;
  /// The name CUDA 12's cuda.h makes of it; empty when it leaves it alone.
  std::string_view cuda12;
  /// The name CUDA 13's cuda.h makes of it.
  std::string_view cuda13;

  /// The name a program built against CUDA 12's headers imports.
  std::string_view Imported() const { return cuda12.empty() ? written : cuda12; }
};

/// Every row, sorted by the written name.
std::span<const HeaderMapping> HeaderMappings();

/// The row of a written name; null when neither header maps it.
const HeaderMapping* FindHeaderMapping(std::string_view written);

}  // namespace portico::check
