// A kernel, its launch, and calls that libportico.so hands on.
__global__ void scale(float* data) { data[threadIdx.x] *= 2; }

void run(float* host, int n) {
  float* device;
  cudaMalloc(&device, n * sizeof(float));
  cudaThreadSynchronize();
  scale<<<1, n>>>(device);
  cudaMemcpyFromSymbol(host, symbol, n, 0, cudaMemcpyDeviceToHost);
}
