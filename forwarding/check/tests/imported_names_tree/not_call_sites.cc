// Names followed by a parenthesis that call nothing: casts and conversions,
// declarations, variables built with parentheses, constructors and member
// definitions, and another namespace's names.
#include <cuComplex.h>
#include <cuda_runtime.h>

extern "C" void cudaGLInit(int argc, char** argv);
cudaError_t cudaOwnFn(int);

class cudaNvSci {
 public:
  cudaNvSci(int devices);
  explicit operator cuFloatComplex() const { return make_cuFloatComplex(0, 0); }
  cudaError_t cudaError() const { return cudaSuccess; }
};

cudaNvSci::cudaNvSci(int devices) { (void)devices; }

namespace std {
inline void cudaFree(void*) {}
}  // namespace std

void run(void* p) {
  cudaStream_t stream = cudaStream_t(0);
  dim3 cudaGridSize(128, 1, 1);
  std::cudaFree(p);
  ::cudaFree(p);
  (void)stream;
}
