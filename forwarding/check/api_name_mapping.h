// The API names that the headers turn into others by macro, so that a
// program written with cuMemAlloc imports cuMemAlloc_v2: what a source file
// calls is judged by the name the program built from it will import. Most
// are cuda.h's; cudaGL.h and cudaVDPAU.h rename five, and CUDA 12's
// cuda_runtime_api.h four of the runtime's.
//
//   const HeaderMapping* mapping = FindHeaderMapping("cuMemAlloc");
//   mapping->cuda12 == "cuMemAlloc_v2"
//
// The names are CUDA 12's, the declarations libportico.so presents, with the
// default stream per process (CUDA_API_PER_THREAD_DEFAULT_STREAM maps many
// more names to _ptds and _ptsz ones: see cuda_api_names.h). CUDA 13's
// headers map some names otherwise, or map names that CUDA 12's leave alone;
// each row says what CUDA 13 makes of its name too.
#pragma once

#include <span>
#include <string_view>

namespace portico::check {

struct HeaderMapping {
  /// The name a program is written with.
  std::string_view written;
  /// The name CUDA 12's headers make of it; empty when they leave it alone.
  std::string_view cuda12;
  /// The name CUDA 13's headers make of it.
  std::string_view cuda13;

  /// The name a program built against CUDA 12's headers imports.
  std::string_view Imported() const { return cuda12.empty() ? written : cuda12; }
};

/// Every row, sorted by the written name.
std::span<const HeaderMapping> HeaderMappings();

/// The header that maps a written name: cuda.h, cudaGL.h, cudaVDPAU.h or
/// cuda_runtime_api.h.
std::string_view MappingHeader(std::string_view written);

/// The row of a written name; null when no header maps it.
const HeaderMapping* FindHeaderMapping(std::string_view written);

}  // namespace portico::check
