/* The CUDA 12 prototypes that the tests call by their real parameter lists,
 * declared here because installed CUDA headers may be of a later series
 * (where some of these names are macros for suffixed ones, or gone). Handles
 * are opaque pointers; enums are ints. */
#ifndef PORTICO_TESTS_CUDA_PROTOTYPES_H
#define PORTICO_TESTS_CUDA_PROTOTYPES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses are plain ints, so tests can compare results directly with numbers such as 801. */
typedef int cudaError_t;
typedef int CUresult;
/* Opaque handles are void pointers, so tests can pass nullptr or integers cast to a handle. */
typedef void* cudaStream_t;
typedef void* cudaGraph_t;
typedef void* cudaGraphExec_t;
typedef void* cudaGraphNode_t;
typedef unsigned long long CUdeviceptr;
typedef void* CUstream;
typedef void* CUcontext;
typedef void* CUfunction;
typedef void* CUlibrary;
typedef int CUdevice;

/* Five ints, 20 bytes: too large for registers under the x86-64 System V ABI, so the structure
   comes back through a caller-supplied pointer. */
struct cudaChannelFormatDesc {
  int x, y, z, w;
  int f; /* enum cudaChannelFormatKind */
};

/* Only the two kinds the tests use are declared. */
enum { cudaMemcpyDeviceToHost = 2, cudaMemcpyDefault = 4 };

cudaError_t cudaMalloc(void** devPtr, size_t size);
cudaError_t cudaMemcpyFromSymbol(void* dst, const void* symbol, size_t count, size_t offset,
                                 int kind);
/* Eight integer parameters: dst through height fill the six argument registers, so kind and stream
   travel in the first two stack slots. */
cudaError_t cudaMemcpy2DAsync(void* dst, size_t dpitch, const void* src, size_t spitch,
                              size_t width, size_t height, int kind, cudaStream_t stream);
cudaError_t cudaDeviceSynchronize(void);
cudaError_t cudaThreadSynchronize(void);
cudaError_t cudaGraphInstantiate(cudaGraphExec_t* pGraphExec, cudaGraph_t graph,
                                 unsigned long long flags);
cudaError_t cudaGraphExecUpdate(cudaGraphExec_t hGraphExec, cudaGraph_t hGraph, void* resultInfo);
struct cudaChannelFormatDesc cudaCreateChannelDesc(int x, int y, int z, int w, int f);
const char* cudaGetErrorString(cudaError_t error);

CUresult cuInit(unsigned int Flags);
/* The unsuffixed and _v2 names are declared separately because they behave differently: one
   reaches a counterpart, the other answers 801. */
CUresult cuMemAlloc(CUdeviceptr* dptr, size_t bytesize);
CUresult cuMemAlloc_v2(CUdeviceptr* dptr, size_t bytesize);
/* The fill values are unsigned char and unsigned short, so their upper register bits must arrive
   as zero. */
CUresult cuMemsetD8(CUdeviceptr dstDevice, unsigned char uc, size_t N);
CUresult cuMemsetD16(CUdeviceptr dstDevice, unsigned short us, size_t N);
CUresult cuMemsetD2D8Async(CUdeviceptr dstDevice, size_t dstPitch, unsigned char uc, size_t Width,
                           size_t Height, CUstream hStream);
/* cuCtxCreate_v3 has its own parameter list, unlike the first two, which share one. */
CUresult cuCtxCreate(CUcontext* pctx, unsigned int flags, CUdevice dev);
CUresult cuCtxCreate_v2(CUcontext* pctx, unsigned int flags, CUdevice dev);
CUresult cuCtxCreate_v3(CUcontext* pctx, void* paramsArray, int numParams, unsigned int flags,
                        CUdevice dev);
CUresult cuStreamGetCaptureInfo(CUstream hStream, int* captureStatus_out,
                                unsigned long long* id_out);
CUresult cuLibraryLoadData(CUlibrary* library, const void* code, void* jitOptions,
                           void** jitOptionsValues, unsigned int numJitOptions,
                           void* libraryOptions, void** libraryOptionValues,
                           unsigned int numLibraryOptions);
/* The float goes in xmm0 rather than a general register. */
CUresult cuParamSetf(CUfunction hfunc, int offset, float value);

#ifdef __cplusplus
}
#endif

#endif
