#include <cuda.h>

// The program's own, though it looks like CUDA's.
#define cudaCheck(call) ((call) == 0 ? 0 : 1)

int main() {
  CUdeviceptr pointer;
  CUcontext context;
  cudaCheck(cuMemAlloc(&pointer, 64));
  cuCtxCreate(&context, 0, 0);
  cudaInitDevice(0, 0, 0);
  cuGLCtxCreate(&context, 0, 0);
  return cudaFrobnicate(pointer);
}
