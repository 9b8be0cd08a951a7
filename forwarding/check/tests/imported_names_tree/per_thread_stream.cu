// With the per-thread default stream the headers rename the calls that take
// the default stream; the others keep their names.
#define CUDA_API_PER_THREAD_DEFAULT_STREAM
#include <cuda.h>
#include <cuda_runtime.h>

void copy(void* to, const void* from, size_t n, cudaStream_t stream, CUstream driver_stream) {
  cudaMemcpy(to, from, n, cudaMemcpyDefault);
  cudaStreamSynchronize(stream);
  cuStreamSynchronize(driver_stream);
  void* device = nullptr;
  cudaMalloc(&device, n);
}
