// A CUDA program as nvcc builds it with -cudart shared: the kernel launch and
// registration go through __cuda* names of NVIDIA's runtime library.
__global__ void Fill(int* out) { out[threadIdx.x] = threadIdx.x; }

int main() {
  int* device = nullptr;
  if (cudaMalloc(&device, 32 * sizeof(int)) != cudaSuccess) return 1;
  Fill<<<1, 32>>>(device);
  cudaFree(device);
  return 0;
}
