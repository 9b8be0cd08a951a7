// The cost of a call through libportico.so against a direct call of the same
// counterpart, for each entry kind, with counterparts that do nothing; and
// the time to open the library.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cuda_prototypes.h"

extern "C" {
int wcudaMalloc(void** devPtr, size_t size);
int wcudaDeviceSynchronize();
int wcudaMemcpy2DAsync(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width,
                       size_t height, int kind, cudaStream_t stream);
}

namespace {

char buffer[64];
void* pointer;

__attribute__((noinline)) int EmptyFunction() {
  asm volatile("");
  return 0;
}

void BM_ForwardThroughLibrary(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(cudaMalloc(&pointer, 64));
}
void BM_ForwardDirect(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(wcudaMalloc(&pointer, 64));
}
void BM_RedirectThroughLibrary(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(cudaThreadSynchronize());
}
void BM_RedirectDirect(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(wcudaDeviceSynchronize());
}
void BM_ReplacedArgumentThroughLibrary(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(cudaMemcpy2DAsync(buffer, 8, buffer + 32, 8, 4, 2, 4, &pointer));
}
void BM_ReplacedArgumentDirect(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(wcudaMemcpy2DAsync(buffer, 8, buffer + 32, 8, 4, 2, 4, &pointer));
}
void BM_NotSupportedThroughLibrary(benchmark::State& state) {
  CUdeviceptr device;
  for (auto _ : state) benchmark::DoNotOptimize(cuMemAlloc_v2(&device, 64));
}
void BM_EmptyFunctionDirect(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(EmptyFunction());
}

// Loading and unloading libportico.so, its libhalyard.so already loaded. This
// program links the library, so a copy is opened: the dynamic linker loads
// it anew each time instead of counting one more reference.
void BM_OpenLibrary(benchmark::State& state) {
  const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                     ("portico_bench_" + std::to_string(getpid()) + ".so");
  std::filesystem::copy_file(PORTICO_LIBRARY, copy,
                             std::filesystem::copy_options::overwrite_existing);
  for (auto _ : state) {
    void* library = dlopen(copy.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
      state.SkipWithError(dlerror());
      break;
    }
    dlclose(library);
  }
  std::filesystem::remove(copy);
}

BENCHMARK(BM_ForwardThroughLibrary);
BENCHMARK(BM_ForwardDirect);
BENCHMARK(BM_RedirectThroughLibrary);
BENCHMARK(BM_RedirectDirect);
BENCHMARK(BM_ReplacedArgumentThroughLibrary);
BENCHMARK(BM_ReplacedArgumentDirect);
BENCHMARK(BM_NotSupportedThroughLibrary);
BENCHMARK(BM_EmptyFunctionDirect);
BENCHMARK(BM_OpenLibrary);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("libportico.so bytes",
                              std::to_string(std::filesystem::file_size(PORTICO_LIBRARY)));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
