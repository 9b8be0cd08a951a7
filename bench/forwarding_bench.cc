// The cost of a call through libportico.so against a direct call of the same
// counterpart, for each entry kind, with counterparts that do nothing; the
// replaced-argument entries side by side with hand-written thunks
// (forwarding_reference.S); and the time to open the library.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cuda_prototypes.h"

extern "C" {
int wcudaMalloc(void** devPtr, size_t size);
int wcudaDeviceSynchronize();
int wcudaMemcpy2DAsync(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width,
                       size_t height, int kind, cudaStream_t stream);
int wcudaMemcpyFromSymbol(void* dst, const void* symbol, size_t count, size_t offset, int kind);

// forwarding_reference.S
decltype(cudaMemcpyFromSymbol) reference_forward_cudaMemcpyFromSymbol;
decltype(cudaMemcpyFromSymbol) reference_replace_cudaMemcpyFromSymbol;
decltype(cudaMemcpyFromSymbol) reference_replace_movq_cudaMemcpyFromSymbol;
decltype(cudaMemcpy2DAsync) reference_forward_cudaMemcpy2DAsync;
decltype(cudaMemcpy2DAsync) reference_replace_cudaMemcpy2DAsync;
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
// One replaced-argument entry against the same call made directly, through a
// plain forwarding thunk and through the smallest replacing thunk. Every
// variant runs the same loop through a function pointer, so only the callee
// differs; the entry should cost what the replacing thunk costs: a forward
// plus one move.
void BM_ReplacedKind(benchmark::State& state, decltype(cudaMemcpyFromSymbol)* call) {
  benchmark::DoNotOptimize(call);
  for (auto _ : state) benchmark::DoNotOptimize(call(buffer, buffer + 32, 8, 0, 4));
}
void BM_ReplacedStream(benchmark::State& state, decltype(cudaMemcpy2DAsync)* call) {
  benchmark::DoNotOptimize(call);
  for (auto _ : state) benchmark::DoNotOptimize(call(buffer, 8, buffer + 32, 8, 4, 2, 4, &pointer));
}

// The fastest repetition: the one least disturbed by other work on the machine.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// ReplacedKind/<variant> and ReplacedStream/<variant>, side by side.
template <typename Function>
struct Variant {
  const char* name;
  Function* call;
};
template <typename Function, size_t N>
void RegisterVariants(const char* group, void (*run)(benchmark::State&, Function*),
                      const Variant<Function> (&variants)[N]) {
  for (const Variant<Function>& v : variants)
    benchmark::RegisterBenchmark((std::string(group) + "/" + v.name).c_str(), run, v.call)
        ->ComputeStatistics("min", Fastest);
}

void RegisterReplacedArgumentBenchmarks() {
  RegisterVariants<decltype(cudaMemcpyFromSymbol)>(
      "ReplacedKind", BM_ReplacedKind,
      {{"direct", wcudaMemcpyFromSymbol},
       {"plain_forward_thunk", reference_forward_cudaMemcpyFromSymbol},
       {"minimal_replace_thunk", reference_replace_cudaMemcpyFromSymbol},
       {"movq_replace_thunk", reference_replace_movq_cudaMemcpyFromSymbol},
       {"library_entry", cudaMemcpyFromSymbol}});
  RegisterVariants<decltype(cudaMemcpy2DAsync)>(
      "ReplacedStream", BM_ReplacedStream,
      {{"direct", wcudaMemcpy2DAsync},
       {"plain_forward_thunk", reference_forward_cudaMemcpy2DAsync},
       {"minimal_replace_thunk", reference_replace_cudaMemcpy2DAsync},
       {"library_entry", cudaMemcpy2DAsync}});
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
  RegisterReplacedArgumentBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
