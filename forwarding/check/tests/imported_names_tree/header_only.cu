// Header-only functions of cuda_runtime.h and cuComplex.h: the object
// imports what their bodies call, never their own names.
#include <cuComplex.h>
#include <cuda_runtime.h>

__global__ void scale(float* data) { data[threadIdx.x] *= 2; }

size_t no_shared_memory(int) { return 0; }

float occupancy(cuFloatComplex z) {
  int grid = 0, block = 0;
  cudaOccupancyMaxPotentialBlockSize(&grid, &block, scale, 0, 0);
  cudaOccupancyMaxPotentialBlockSizeWithFlags(&grid, &block, scale, 0, 0, 0);
  cudaOccupancyMaxPotentialBlockSizeVariableSMem(&grid, &block, scale, no_shared_memory);
  cudaLaunchConfig_t config = {};
  float* data = nullptr;
  cudaLaunchKernelEx(&config, scale, data);
  return cuCrealf(z);
}
