// A small CUDA program as a porting tool meets it.
#include <cstdio>
#include <cuda_runtime.h>

__global__ void saxpy(int n, float a, const float* x, float* y) {
  int i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i < n) y[i] = a * x[i] + y[i];
}

int main() {
  const int n = 1 << 20;
  float *x, *y;
  cudaMalloc(&x, n * sizeof(float));
  cudaMalloc(&y, n * sizeof(float));
  cudaStream_t stream;
  cudaStreamCreate(&stream);
  saxpy<<<(n + 255) / 256, 256, 0, stream>>>(n, 2.0f, x, y);
  cudaMemcpyAsync(y, x, n * sizeof(float), cudaMemcpyDeviceToDevice, stream);
  cudaDeviceSynchronize();
  cudaStreamDestroy(stream);
  cudaFree(x);
  cudaFree(y);
  return 0;
}
