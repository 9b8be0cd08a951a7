// What an object shows of NVIDIA's CUDA runtime inside it: entry points it
// defines itself (the runtime linked in statically), the driver's or the
// runtime's file name in its read-only data (it loads that library itself),
// CUDA names in that data (entry points it may fetch at run time), and the
// CUDA release of the nvcc that compiled its kernels.
//
//   CudaTraces traces = ReadCudaTraces(elf, size, read_bytes);
#pragma once

#include <libelf.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check_result.h"

namespace portico::check {

/// What ReadCudaTraces found; all empty for an ordinary object.
struct CudaTraces {
  /// Defined functions of either symbol table named like CUDA API entries
  /// (cuda..., cu followed by an upper-case letter), each once, in table order.
  std::vector<std::string> defined_functions;
  /// "libcuda.so.1" (or "libcuda.so") when read-only data holds that name as
  /// a string of its own; empty otherwise.
  std::string driver_library;
  /// The same for NVIDIA's runtime library ("libcudart.so.12"): an object
  /// that opens it by name and looks its names up there.
  std::string runtime_library;
  /// Strings of read-only data named like CUDA API entries, each once, at
  /// most kMaxNamesInData: what an object that fetches entry points at run
  /// time (cuGetProcAddress) may ask for; a runtime built in, stripped of
  /// its symbols, holds hundreds (the driver entries it fetches).
  std::vector<std::string> names_in_data;
  /// The CUDA major version nvcc's fatbinary records ("Build cuda_13.0...").
  std::optional<int> nvcc_major;
};

inline constexpr size_t kMaxNamesInData = 64;

/// Whether name is an entry that hands out other entries' addresses by name
/// (cuGetProcAddress, cudaGetDriverEntryPoint and their versions).
bool IsEntryPointFetcher(std::string_view name);

/// Reads into `into` the bytes of the object at `offset`; false when they are
/// not all there.
using ByteReader = std::function<bool(uint64_t offset, std::span<char> into)>;

/// The traces of an object of size bytes open in elf. Read-only data is
/// scanned through read, a piece at a time, so a library with hundreds of
/// megabytes of it costs one piece of memory; the scan ends once an NVIDIA
/// library's name is found and names_in_data is full. An unreadable part is
/// no trace.
CudaTraces ReadCudaTraces(Elf* elf, uint64_t size, const ByteReader& read);

/// The name of the driver library at text[at], if one starts there as a
/// string of its own: not after a byte that would make it part of a longer
/// name, and ending in NUL ("libcuda.so.1\0"). Exposed for the tests.
std::optional<std::string> DriverLibraryAt(std::string_view text, size_t at);

/// The same for the runtime library ("libcudart.so.12\0").
std::optional<std::string> RuntimeLibraryAt(std::string_view text, size_t at);

}  // namespace portico::check
