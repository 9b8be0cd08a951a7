/*
 * Holds a constant table of API names the CUDA headers rename by macro, one row per written name
 * with what CUDA 12's and CUDA 13's headers make of it, and answers lookups on it. HeaderMappings
 * hands out the whole table, FindHeaderMapping binary-searches it by written name, and
 * MappingHeader picks the header from the name's prefix alone. The search relies on the rows
 * staying sorted byte by byte, capitals before small letters: cuGLCtxCreate sorts after
 * cuEventElapsedTime because 'G' follows 'E', and before cuGetProcAddress because 'L' comes before
 * 'e'. An empty CUDA 12 entry marks a name only CUDA 13 renames, as with cuMemAdvise. In the four
 * runtime rows it is the CUDA 13 entry that equals the written name.
 */
#include "api_name_mapping.h"

#include <algorithm>

namespace portico::check {
namespace {

// From cuda.h's #define lines: CUDA 12's, and beside them CUDA 13's, which
// maps two names to other versions and a dozen that CUDA 12 leaves alone;
// then those of cudaGL.h, cudaVDPAU.h and cuda_runtime_api.h. Sorted by the
// written name, for the search below.
constexpr HeaderMapping kMappings[] = {
    // written, CUDA 12, CUDA 13
    {"cuArray3DCreate", "cuArray3DCreate_v2", "cuArray3DCreate_v2"},
    {"cuArray3DGetDescriptor", "cuArray3DGetDescriptor_v2", "cuArray3DGetDescriptor_v2"},
    {"cuArrayCreate", "cuArrayCreate_v2", "cuArrayCreate_v2"},
    {"cuArrayGetDescriptor", "cuArrayGetDescriptor_v2", "cuArrayGetDescriptor_v2"},
    {"cuCtxCreate", "cuCtxCreate_v2", "cuCtxCreate_v4"},  // CUDA 13 maps it otherwise
    {"cuCtxDestroy", "cuCtxDestroy_v2", "cuCtxDestroy_v2"},
    {"cuCtxPopCurrent", "cuCtxPopCurrent_v2", "cuCtxPopCurrent_v2"},
    {"cuCtxPushCurrent", "cuCtxPushCurrent_v2", "cuCtxPushCurrent_v2"},
    {"cuDeviceGetUuid", "cuDeviceGetUuid_v2", "cuDeviceGetUuid_v2"},
    {"cuDevicePrimaryCtxRelease", "cuDevicePrimaryCtxRelease_v2", "cuDevicePrimaryCtxRelease_v2"},
    {"cuDevicePrimaryCtxReset", "cuDevicePrimaryCtxReset_v2", "cuDevicePrimaryCtxReset_v2"},
    {"cuDevicePrimaryCtxSetFlags", "cuDevicePrimaryCtxSetFlags_v2",
     "cuDevicePrimaryCtxSetFlags_v2"},
    {"cuDeviceTotalMem", "cuDeviceTotalMem_v2", "cuDeviceTotalMem_v2"},
    {"cuEventDestroy", "cuEventDestroy_v2", "cuEventDestroy_v2"},
    {"cuEventElapsedTime", "", "cuEventElapsedTime_v2"},  // CUDA 13 only
    // cudaGL.h's, the same in CUDA 12 and 13.
    {"cuGLCtxCreate", "cuGLCtxCreate_v2", "cuGLCtxCreate_v2"},
    {"cuGLGetDevices", "cuGLGetDevices_v2", "cuGLGetDevices_v2"},
    {"cuGLMapBufferObject", "cuGLMapBufferObject_v2", "cuGLMapBufferObject_v2"},
    {"cuGLMapBufferObjectAsync", "cuGLMapBufferObjectAsync_v2", "cuGLMapBufferObjectAsync_v2"},
    {"cuGetProcAddress", "cuGetProcAddress_v2", "cuGetProcAddress_v2"},
    {"cuGraphAddDependencies", "", "cuGraphAddDependencies_v2"},  // CUDA 13 only
    {"cuGraphAddKernelNode", "cuGraphAddKernelNode_v2", "cuGraphAddKernelNode_v2"},
    {"cuGraphAddNode", "", "cuGraphAddNode_v2"},  // CUDA 13 only
    {"cuGraphExecKernelNodeSetParams", "cuGraphExecKernelNodeSetParams_v2",
     "cuGraphExecKernelNodeSetParams_v2"},
    {"cuGraphExecUpdate", "cuGraphExecUpdate_v2", "cuGraphExecUpdate_v2"},
    {"cuGraphGetEdges", "", "cuGraphGetEdges_v2"},  // CUDA 13 only
    {"cuGraphInstantiate", "cuGraphInstantiateWithFlags", "cuGraphInstantiateWithFlags"},
    {"cuGraphKernelNodeGetParams", "cuGraphKernelNodeGetParams_v2",
     "cuGraphKernelNodeGetParams_v2"},
    {"cuGraphKernelNodeSetParams", "cuGraphKernelNodeSetParams_v2",
     "cuGraphKernelNodeSetParams_v2"},
    {"cuGraphNodeGetDependencies", "", "cuGraphNodeGetDependencies_v2"},      // CUDA 13 only
    {"cuGraphNodeGetDependentNodes", "", "cuGraphNodeGetDependentNodes_v2"},  // CUDA 13 only
    {"cuGraphRemoveDependencies", "", "cuGraphRemoveDependencies_v2"},        // CUDA 13 only
    {"cuGraphicsResourceGetMappedPointer", "cuGraphicsResourceGetMappedPointer_v2",
     "cuGraphicsResourceGetMappedPointer_v2"},
    {"cuGraphicsResourceSetMapFlags", "cuGraphicsResourceSetMapFlags_v2",
     "cuGraphicsResourceSetMapFlags_v2"},
    {"cuIpcOpenMemHandle", "cuIpcOpenMemHandle_v2", "cuIpcOpenMemHandle_v2"},
    {"cuLinkAddData", "cuLinkAddData_v2", "cuLinkAddData_v2"},
    {"cuLinkAddFile", "cuLinkAddFile_v2", "cuLinkAddFile_v2"},
    {"cuLinkCreate", "cuLinkCreate_v2", "cuLinkCreate_v2"},
    {"cuMemAdvise", "", "cuMemAdvise_v2"},  // CUDA 13 only
    {"cuMemAlloc", "cuMemAlloc_v2", "cuMemAlloc_v2"},
    {"cuMemAllocHost", "cuMemAllocHost_v2", "cuMemAllocHost_v2"},
    {"cuMemAllocPitch", "cuMemAllocPitch_v2", "cuMemAllocPitch_v2"},
    {"cuMemFree", "cuMemFree_v2", "cuMemFree_v2"},
    {"cuMemGetAddressRange", "cuMemGetAddressRange_v2", "cuMemGetAddressRange_v2"},
    {"cuMemGetInfo", "cuMemGetInfo_v2", "cuMemGetInfo_v2"},
    {"cuMemHostGetDevicePointer", "cuMemHostGetDevicePointer_v2", "cuMemHostGetDevicePointer_v2"},
    {"cuMemHostRegister", "cuMemHostRegister_v2", "cuMemHostRegister_v2"},
    {"cuMemPrefetchAsync", "", "cuMemPrefetchAsync_v2"},  // CUDA 13 only
    {"cuMemcpy2D", "cuMemcpy2D_v2", "cuMemcpy2D_v2"},
    {"cuMemcpy2DAsync", "cuMemcpy2DAsync_v2", "cuMemcpy2DAsync_v2"},
    {"cuMemcpy2DUnaligned", "cuMemcpy2DUnaligned_v2", "cuMemcpy2DUnaligned_v2"},
    {"cuMemcpy3D", "cuMemcpy3D_v2", "cuMemcpy3D_v2"},
    {"cuMemcpy3DAsync", "cuMemcpy3DAsync_v2", "cuMemcpy3DAsync_v2"},
    {"cuMemcpy3DBatchAsync", "", "cuMemcpy3DBatchAsync_v2"},  // CUDA 13 only
    {"cuMemcpyAtoA", "cuMemcpyAtoA_v2", "cuMemcpyAtoA_v2"},
    {"cuMemcpyAtoD", "cuMemcpyAtoD_v2", "cuMemcpyAtoD_v2"},
    {"cuMemcpyAtoH", "cuMemcpyAtoH_v2", "cuMemcpyAtoH_v2"},
    {"cuMemcpyAtoHAsync", "cuMemcpyAtoHAsync_v2", "cuMemcpyAtoHAsync_v2"},
    {"cuMemcpyBatchAsync", "", "cuMemcpyBatchAsync_v2"},  // CUDA 13 only
    {"cuMemcpyDtoA", "cuMemcpyDtoA_v2", "cuMemcpyDtoA_v2"},
    {"cuMemcpyDtoD", "cuMemcpyDtoD_v2", "cuMemcpyDtoD_v2"},
    {"cuMemcpyDtoDAsync", "cuMemcpyDtoDAsync_v2", "cuMemcpyDtoDAsync_v2"},
    {"cuMemcpyDtoH", "cuMemcpyDtoH_v2", "cuMemcpyDtoH_v2"},
    {"cuMemcpyDtoHAsync", "cuMemcpyDtoHAsync_v2", "cuMemcpyDtoHAsync_v2"},
    {"cuMemcpyHtoA", "cuMemcpyHtoA_v2", "cuMemcpyHtoA_v2"},
    {"cuMemcpyHtoAAsync", "cuMemcpyHtoAAsync_v2", "cuMemcpyHtoAAsync_v2"},
    {"cuMemcpyHtoD", "cuMemcpyHtoD_v2", "cuMemcpyHtoD_v2"},
    {"cuMemcpyHtoDAsync", "cuMemcpyHtoDAsync_v2", "cuMemcpyHtoDAsync_v2"},
    {"cuMemsetD16", "cuMemsetD16_v2", "cuMemsetD16_v2"},
    {"cuMemsetD2D16", "cuMemsetD2D16_v2", "cuMemsetD2D16_v2"},
    {"cuMemsetD2D32", "cuMemsetD2D32_v2", "cuMemsetD2D32_v2"},
    {"cuMemsetD2D8", "cuMemsetD2D8_v2", "cuMemsetD2D8_v2"},
    {"cuMemsetD32", "cuMemsetD32_v2", "cuMemsetD32_v2"},
    {"cuMemsetD8", "cuMemsetD8_v2", "cuMemsetD8_v2"},
    {"cuModuleGetGlobal", "cuModuleGetGlobal_v2", "cuModuleGetGlobal_v2"},
    {"cuStreamBatchMemOp", "cuStreamBatchMemOp_v2", "cuStreamBatchMemOp_v2"},
    {"cuStreamBeginCapture", "cuStreamBeginCapture_v2", "cuStreamBeginCapture_v2"},
    {"cuStreamDestroy", "cuStreamDestroy_v2", "cuStreamDestroy_v2"},
    {"cuStreamGetCaptureInfo", "cuStreamGetCaptureInfo_v2",
     "cuStreamGetCaptureInfo_v3"},  // CUDA 13 maps it otherwise
    {"cuStreamUpdateCaptureDependencies", "",
     "cuStreamUpdateCaptureDependencies_v2"},  // CUDA 13 only
    {"cuStreamWaitValue32", "cuStreamWaitValue32_v2", "cuStreamWaitValue32_v2"},
    {"cuStreamWaitValue64", "cuStreamWaitValue64_v2", "cuStreamWaitValue64_v2"},
    {"cuStreamWriteValue32", "cuStreamWriteValue32_v2", "cuStreamWriteValue32_v2"},
    {"cuStreamWriteValue64", "cuStreamWriteValue64_v2", "cuStreamWriteValue64_v2"},
    {"cuTexRefGetAddress", "cuTexRefGetAddress_v2", "cuTexRefGetAddress_v2"},
    {"cuTexRefSetAddress", "cuTexRefSetAddress_v2", "cuTexRefSetAddress_v2"},
    {"cuTexRefSetAddress2D", "cuTexRefSetAddress2D_v3", "cuTexRefSetAddress2D_v3"},
    {"cuVDPAUCtxCreate", "cuVDPAUCtxCreate_v2", "cuVDPAUCtxCreate_v2"},  // cudaVDPAU.h's
    // cuda_runtime_api.h's: CUDA 12's renames these four, CUDA 13's none.
    {"cudaGetDeviceProperties", "cudaGetDeviceProperties_v2", "cudaGetDeviceProperties"},
    {"cudaSignalExternalSemaphoresAsync", "cudaSignalExternalSemaphoresAsync_v2",
     "cudaSignalExternalSemaphoresAsync"},
    {"cudaStreamGetCaptureInfo", "cudaStreamGetCaptureInfo_v2", "cudaStreamGetCaptureInfo"},
    {"cudaWaitExternalSemaphoresAsync", "cudaWaitExternalSemaphoresAsync_v2",
     "cudaWaitExternalSemaphoresAsync"},
};

}  // namespace

// The span covers the static array itself, so it and pointers into it stay valid for the program's
// life. Its rows come in table order, sorted by written name. Rows with an empty cuda12 are
// included; Imported gives their written name back.
std::span<const HeaderMapping> HeaderMappings() { return kMappings; }

// Decides by prefix alone, case-sensitively, and never consults the table, so a name no header
// maps still gets an answer. The three prefixes differ in their third letter, so no name starts
// with two of them and their order does not matter. cuGetProcAddress and cuGraphAddNode begin with
// "cuG" but not "cuGL", so they fall through to cuda.h, as does any name that matches none.
std::string_view MappingHeader(std::string_view written) {
  if (written.starts_with("cuda")) return "cuda_runtime_api.h";
  if (written.starts_with("cuGL")) return "cudaGL.h";
  if (written.starts_with("cuVDPAU")) return "cudaVDPAU.h";
  return "cuda.h";
}

const HeaderMapping* FindHeaderMapping(std::string_view written) {
  // Binary search over the written names, compared as string views; rows out of order would make
  // it miss names that are there.
  const auto found = std::ranges::lower_bound(kMappings, written, {}, &HeaderMapping::written);
  // lower_bound gives the first row not below the name, so an absent name lands on a neighbour.
  // cuMemAllocManaged falls between cuMemAllocHost and cuMemAllocPitch and gets cuMemAllocPitch,
  // which the equality test turns away; a name past the last row gets the end. A row with an empty
  // cuda12 is still returned, so a non-null result does not mean CUDA 12 renames the name.
  return found != std::end(kMappings) && found->written == written ? found : nullptr;
}

}  // namespace portico::check
