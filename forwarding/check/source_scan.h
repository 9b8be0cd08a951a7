// The CUDA calls a C, C++ or CUDA source file makes, found in its bytes
// without preprocessing or parsing it.
//
//   SourceScan scan = ScanSource(bytes);
//   for (const CallSite& call : scan.calls) ...   // "cudaMalloc" at 12:5
//
// A call site is a runtime or driver API name (cuda or cu, then an upper-case
// letter) followed by optional white space and "(", or by a template's
// argument list and then "(". Names in comments, in string and character
// literals (raw ones too), in the header name of #include <...>, after "."
// or "->" (a member of the program's own), after another scope's "A::" or
// after "operator", and the name a #define defines are not call sites; nor is
// a function's definition, a name with its parameter list followed by "{",
// nor a name after a word that is no keyword: "void cudaOwn(int);" declares
// it, "dim3 cudaGrid(1, 1);" builds it. Those two are definitions. Lines and
// columns count from 1; a column counts bytes, as a tab or a multi-byte
// character is one column per byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portico::check {

struct SourcePosition {
  uint32_t line;
  uint32_t column;

  bool operator==(const SourcePosition&) const = default;
};

struct CallSite {
  std::string name;
  SourcePosition at;
  /// How many arguments a call passes: C++ overloads of some names import
  /// another name for another count.
  int arguments = 0;
  /// An argument is cast to a void pointer, (void**)&p: the function for
  /// void pointers is called, not a template for typed ones.
  bool void_pointer_cast = false;

  bool operator==(const CallSite&) const = default;
};

struct SourceScan {
  /// In the order they appear.
  std::vector<CallSite> calls;
  /// The API-like names the file defines or declares itself, as macros,
  /// functions or variables.
  std::vector<CallSite> definitions;
  /// The first __global__ or <<< outside comments and literals: the file
  /// defines or launches kernels.
  std::optional<SourcePosition> kernels;
  /// Where the file defines CUDA_API_PER_THREAD_DEFAULT_STREAM: the headers
  /// then rename the calls that take the default stream.
  std::optional<SourcePosition> per_thread_stream;
};

/// Whether an identifier has the form of a runtime or driver API name.
bool IsApiCallName(std::string_view name);

SourceScan ScanSource(std::string_view text);

}  // namespace portico::check
