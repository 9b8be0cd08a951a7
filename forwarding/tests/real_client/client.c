/* An application written against NVIDIA's own headers, calling the CUDA APIs
 * by their standard names. Linked against libportico.so (or, with
 * CLIENT_RUNTIME_ONLY, against NVIDIA's runtime library with libportico.so
 * preloaded), every call must land in the stand-in runtime library.
 * Exits 0 when each call reached the counterpart it should. */
#include <cuda_runtime_api.h>
#ifndef CLIENT_RUNTIME_ONLY
#include <cuda.h>
#endif

#include <stdio.h>
#include <string.h>

#include "halyard/halyard_call.h"

static int failures;

static void expect_reached(const char* call, const char* counterpart) {
  const char* reached = halyard_last_call()->counterpart;
  if (reached == NULL || strcmp(reached, counterpart) != 0) {
    printf("%s reached %s, not %s\n", call, reached ? reached : "nothing", counterpart);
    ++failures;
  }
  halyard_reset();
}

int main(void) {
  int count = 0;
  void* memory = NULL;
  cudaGetDeviceCount(&count);
  expect_reached("cudaGetDeviceCount", "wcudaGetDeviceCount");
  cudaMalloc(&memory, 256);
  if (halyard_last_call()->gpr[1] != 256) {
    printf("cudaMalloc's size did not arrive\n");
    ++failures;
  }
  expect_reached("cudaMalloc", "wcudaMalloc");
  cudaDeviceSynchronize();
  expect_reached("cudaDeviceSynchronize", "wcudaDeviceSynchronize");
  if (strcmp(cudaGetErrorString(cudaErrorInvalidValue), "wcudaGetErrorString") != 0) {
    printf("cudaGetErrorString did not return the counterpart's string\n");
    ++failures;
  }
  halyard_reset();

#ifndef CLIENT_RUNTIME_ONLY
  int version = 0;
  CUdevice device = 0;
  cuInit(0);
  expect_reached("cuInit", "wcuInit");
  cuDriverGetVersion(&version);
  expect_reached("cuDriverGetVersion", "wcuDriverGetVersion");
  cuDeviceGet(&device, 0);
  expect_reached("cuDeviceGet", "wcuDeviceGet");
  /* These headers spell cuMemAlloc as cuMemAlloc_v2, which the library
   * answers itself. */
  CUdeviceptr pointer = 0;
  if (cuMemAlloc(&pointer, 64) != CUDA_ERROR_NOT_SUPPORTED || halyard_call_count() != 0) {
    printf("cuMemAlloc (cuMemAlloc_v2) did not answer CUDA_ERROR_NOT_SUPPORTED by itself\n");
    ++failures;
  }
#endif

  printf("%s\n", failures ? "FAILED" : "all calls reached the stand-in runtime");
  return failures ? 1 : 0;
}
