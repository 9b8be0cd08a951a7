// The names a call site makes the program import: the C++ overloads and
// header-only functions of cuda_runtime.h put the names their bodies call in
// place of the one written, and the headers' macros rename what is left.
//
//   CallImports imports = ImportsOfCall({"cudaEventCreate", at, 2}, {}, index);
//   imports.names[0].name == "cudaEventCreateWithFlags"
//
// The renames are those of CUDA 12's headers, the declarations libportico.so
// presents; with the per-thread default stream, the names the installed
// headers rename get their _ptds or _ptsz suffix after CUDA 12's renames.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "entry_table.h"
#include "source_scan.h"

namespace portico::check {

/// One imported name and why it is not the one written; `how` is empty when
/// it is.
struct ImportedName {
  std::string name;
  /// What CUDA 13's headers import instead, empty when the same.
  std::string cuda13;
  std::string how;
};

enum class CallKind {
  /// A call of the API: names holds what it imports.
  kApiCall,
  /// A name CUDA has no function or type of.
  kNotCudaName,
  /// A type of CUDA's: a cast or a constructor, not a call.
  kNotACall,
  /// A header-only function whose body calls no API (cuCreal).
  kImportsNothing,
  /// A function for device code only: a kernel calls it, the program
  /// imports nothing for it.
  kDeviceOnly,
};

struct CallImports {
  CallKind kind;
  std::vector<ImportedName> names;
};

/// Whether CUDA's runtime or driver API has a function of that name: its
/// headers declare it or define it inline, a header renames it, or
/// libportico.so has a row for it.
bool IsKnownCudaFunction(std::string_view name, const EntryIndex& index);

/// Which of the headers see CUDA_API_PER_THREAD_DEFAULT_STREAM defined. nvcc
/// includes cuda_runtime.h before the first line of a .cu file, so a #define
/// there reaches cuda.h, cudaGL.h and the like only; its --default-stream
/// per-thread reaches them all.
struct PerThreadStream {
  bool runtime = false;
  bool driver = false;
};

/// What a call site imports.
CallImports ImportsOfCall(const CallSite& site, PerThreadStream per_thread,
                          const EntryIndex& index);

}  // namespace portico::check
