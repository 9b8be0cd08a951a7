// C++ overloads of cuda_runtime.h that import another name for another
// argument count, or for a typed pointer.
#include <cuda_runtime.h>

void allocate(size_t n, cudaMemPool_t pool, cudaStream_t stream) {
  float* host = nullptr;
  cudaMallocHost(&host, n);
  void* untyped = nullptr;
  cudaMallocHost((void**)&untyped, n);
  cudaEvent_t event;
  cudaEventCreate(&event, cudaEventDisableTiming);
  cudaEventCreate(&event);
  cudaMallocAsync(&host, n, pool, stream);
  cudaMallocAsync(&host, n, stream);
}
