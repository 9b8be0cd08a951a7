// What CUDA's own headers say about the names of its API: the functions the
// runtime and driver headers declare, the types of the same form, the names
// they rename, and the header-only functions of cuda_runtime.h,
// channel_descriptor.h and cuComplex.h with the names each calls. The rows
// are generated from the installed headers into cuda_api_names.inc by
// generate_cuda_api_names.py and checked in, so the build needs no CUDA.
//
//   IsCudaFunctionName("cudaMalloc")            // true
//   IsCudaTypeName("cudaStream_t")              // true: cudaStream_t(0) is a cast
//   PerThreadSuffix("cudaMemcpy")               // "_ptds"
//   HeaderOnlyOverloads("cudaEventCreate")[0].imports == "cudaEventCreateWithFlags"
#pragma once

#include <span>
#include <string_view>

namespace portico::check {

/// Whether the runtime or driver headers declare a function of that name.
bool IsCudaFunctionName(std::string_view name);

/// Whether the headers declare a function for device code only
/// (cudaGraphSetConditional): a kernel's call of it imports nothing.
bool IsDeviceOnlyFunctionName(std::string_view name);

/// Whether a name of API form is one of the headers' types: followed by a
/// parenthesis it is a cast or a constructor, not a call.
bool IsCudaTypeName(std::string_view name);

/// "_ptds" or "_ptsz" for a name the headers rename when
/// CUDA_API_PER_THREAD_DEFAULT_STREAM is defined; empty for the others.
std::string_view PerThreadSuffix(std::string_view name);

/// A rename a header other than cuda.h makes without the per-thread stream.
struct DefaultRename {
  std::string_view header;
  std::string_view name;
  std::string_view renamed;
};

std::span<const DefaultRename> DefaultRenames();

/// An inline function or template of the headers. It takes from
/// min_arguments to max_arguments (-1: any number). What a call of it
/// imports is what its body calls: imports, space-separated, empty when it
/// calls no API.
struct HeaderOnlyOverload {
  std::string_view name;
  int min_arguments;
  int max_arguments;
  bool is_template;
  std::string_view imports;

  bool Takes(int arguments) const {
    return arguments >= min_arguments && (max_arguments < 0 || arguments <= max_arguments);
  }
};

/// The overloads of a name, empty for a name without any.
std::span<const HeaderOnlyOverload> HeaderOnlyOverloads(std::string_view name);

/// Whether a C declaration of a name that has header-only overloads takes
/// that many arguments.
bool DeclarationTakes(std::string_view name, int arguments);

}  // namespace portico::check
