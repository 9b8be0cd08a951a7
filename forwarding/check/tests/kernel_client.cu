// A CUDA program. Built with -cudart shared, its kernel launch and
// registration go through __cuda* names of NVIDIA's runtime library; built
// as nvcc builds by default, it has that runtime linked in.
__global__ void Fill(int* out) { out[threadIdx.x] = threadIdx.x; }

int main() {
  int* device = nullptr;
  if (cudaMalloc(&device, 32 * sizeof(int)) != cudaSuccess) return 1;
  Fill<<<1, 32>>>(device);
  cudaFree(device);
  return 0;
}
