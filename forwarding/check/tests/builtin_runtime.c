/* A program with the CUDA runtime linked in, as nvcc links it by default:
 * it defines entry points itself, opens the driver library by name, and has
 * a helper whose name only looks like one. */
#include <dlfcn.h>

int cudaMalloc(void** pointer, unsigned long size) {
  (void)size;
  *pointer = dlopen("libcuda.so.1", RTLD_NOW);
  return 2;
}
int cudaFree(void* pointer) { return pointer == 0; }
int cudaLaunchKernel(const void* kernel) { return kernel == 0; }
int cudaCheckLastCall(int status) { return status; }

int main(int argc, char** argv) {
  (void)argv;
  void* pointer;
  return cudaMalloc(&pointer, (unsigned long)argc) + cudaFree(pointer) +
         cudaLaunchKernel(pointer) + cudaCheckLastCall(argc);
}
