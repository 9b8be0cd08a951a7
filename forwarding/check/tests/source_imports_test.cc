/*
 * Checks ImportsOfCall, which turns one scanned call site into the CallKind and the symbol names
 * that the CUDA headers would make the program import. The argument count and any void-pointer
 * cast choose between overloads, templates and C functions. The per-thread flags choose _ptds or
 * _ptsz forms. The EntryIndex lets names known only to libportico.so's tables count as calls.
 * Further tests check the explanation attached to each imported name, and that the hand-written
 * interop renames agree with DefaultRenames.
 */
#include "source_imports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_name_mapping.h"
#include "cuda_api_names.h"

namespace portico::check {
namespace {

// site holds the written name, a position, the argument count and, optionally, a void-pointer
// cast. In these cases {false, true} renames only the driver's cuMemcpyHtoD, while {true, true}
// also gives the runtime's cudaMallocAsync its _ptsz form.
struct ImportCase {
  const char* what;
  CallSite site;
  PerThreadStream per_thread;
  CallKind kind;
  std::vector<std::string> imported;
};

TEST(ImportsOfCall, AreWhatTheHeadersMakeOfTheNameWritten) {
  // A default EntryIndex is enough for cudaThreadSynchronize, written with zero arguments, to stay
  // an API call.
  const EntryIndex index;
  // cudaEventCreate imports cudaEventCreateWithFlags for 2 arguments but itself for 1.
  // cudaMallocHost imports cudaHostAlloc unless the first argument is cast to a void pointer. A
  // header-only function yields every API name its body calls, expected here in alphabetical
  // order. Each kind other than kApiCall imports nothing.
  const ImportCase cases[] = {
      {"a plain call", {"cudaMalloc", {1, 1}, 2}, {}, CallKind::kApiCall, {"cudaMalloc"}},
      {"an overload for another count",
       {"cudaEventCreate", {1, 1}, 2},
       {},
       CallKind::kApiCall,
       {"cudaEventCreateWithFlags"}},
      {"the C function for its own count",
       {"cudaEventCreate", {1, 1}, 1},
       {},
       CallKind::kApiCall,
       {"cudaEventCreate"}},
      {"a template for a typed pointer",
       {"cudaMallocHost", {1, 1}, 2},
       {},
       CallKind::kApiCall,
       {"cudaHostAlloc"}},
      {"the C function for a void pointer",
       {"cudaMallocHost", {1, 1}, 2, true},
       {},
       CallKind::kApiCall,
       {"cudaMallocHost"}},
      {"a header-only function",
       {"cudaOccupancyMaxPotentialBlockSize", {1, 1}, 5},
       {},
       CallKind::kApiCall,
       {"cudaDeviceGetAttribute", "cudaFuncGetAttributes", "cudaGetDevice",
        "cudaOccupancyMaxActiveBlocksPerMultiprocessorWithFlags"}},
      {"a header-only function that calls no API",
       {"cuCreal", {1, 1}, 1},
       {},
       CallKind::kImportsNothing,
       {}},
      {"a CUDA 12 rename of the runtime's",
       {"cudaGetDeviceProperties", {1, 1}, 2},
       {},
       CallKind::kApiCall,
       {"cudaGetDeviceProperties_v2"}},
      {"per thread, a cuda.h rename first",
       {"cuMemcpyHtoD", {1, 1}, 3},
       {false, true},
       CallKind::kApiCall,
       {"cuMemcpyHtoD_v2_ptds"}},
      {"per thread for the driver only",
       {"cudaMemcpy", {1, 1}, 4},
       {false, true},
       CallKind::kApiCall,
       {"cudaMemcpy"}},
      {"per thread, through an overload",
       {"cudaMallocAsync", {1, 1}, 4},
       {true, true},
       CallKind::kApiCall,
       {"cudaMallocFromPoolAsync_ptsz"}},
      {"a type", {"cudaStream_t", {1, 1}, 1}, {}, CallKind::kNotACall, {}},
      {"a device-only function",
       {"cudaGraphSetConditional", {1, 1}, 2},
       {},
       CallKind::kDeviceOnly,
       {}},
      {"a helper of the sources", {"cuGet", {1, 1}, 1}, {}, CallKind::kNotCudaName, {}},
      {"a name only libportico.so's tables have",
       {"cudaThreadSynchronize", {1, 1}, 0},
       {},
       CallKind::kApiCall,
       {"cudaThreadSynchronize"}},
  };
  for (const ImportCase& test : cases) {
    SCOPED_TRACE(test.what);
    const CallImports imports = ImportsOfCall(test.site, test.per_thread, index);
    EXPECT_EQ(imports.kind, test.kind);
    std::vector<std::string> names;
    // Only the name field is compared, so the explanation fields do not affect this test.
    for (const ImportedName& name : imports.names) names.push_back(name.name);
    EXPECT_EQ(names, test.imported);
  }
}

TEST(ImportsOfCall, SayHowTheNameImportedCameFromTheOneWritten) {
  const EntryIndex index;
  // cuCtxCreate with 3 arguments is renamed by cuda.h, and how also records the CUDA 13 target.
  const CallImports mapped = ImportsOfCall({"cuCtxCreate", {1, 1}, 3}, {}, index);
  ASSERT_EQ(mapped.names.size(), 1u);
  EXPECT_EQ(mapped.names[0].how, "cuda.h maps the name; CUDA 13's maps it to cuCtxCreate_v4");
  EXPECT_EQ(mapped.names[0].cuda13, "cuCtxCreate_v4");
  const CallImports overload = ImportsOfCall({"cudaEventCreate", {1, 1}, 2}, {}, index);
  EXPECT_EQ(overload.names[0].how,
            "cuda_runtime.h's inline cudaEventCreate for 2 arguments calls it");
  // A name imported as written carries an empty explanation.
  EXPECT_EQ(ImportsOfCall({"cudaMalloc", {1, 1}, 2}, {}, index).names[0].how, "");
}

// The renames of cudaGL.h and cudaVDPAU.h are written in the mapping table
// by hand; the installed headers' own say the same.
TEST(HeaderMappings, HoldTheRenamesOfTheInstalledInteropHeaders) {
  // Guards against the loop passing with nothing to check.
  ASSERT_FALSE(DefaultRenames().empty());
  for (const DefaultRename& rename : DefaultRenames()) {
    SCOPED_TRACE(std::string(rename.header) + ": " + std::string(rename.name));
    // Each rename needs a mapping row whose CUDA 13 target and header both match it.
    const HeaderMapping* mapping = FindHeaderMapping(rename.name);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->cuda13, rename.renamed);
    EXPECT_EQ(MappingHeader(rename.name), rename.header);
  }
}

}  // namespace
}  // namespace portico::check
