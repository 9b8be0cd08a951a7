// A .cu file without kernels: nvcc still registers it with NVIDIA's runtime.
#include <cuda_runtime.h>

void* allocate(size_t n) {
  void* device = nullptr;
  cudaMalloc(&device, n);
  return device;
}
