/*
 * Tests ScanSource, a lexical scan that finds where cuda- and cu-prefixed names are called or
 * defined. It reports a 1-based line and byte column for each, plus argument counts, void-pointer
 * casts, the position of a per-thread-stream #define, and the first kernel definition or launch.
 * Table cases feed raw text and compare "name@line:column" strings, in scan order. Comments,
 * ordinary and raw literals, directive lines other than #define, and member and other-scope names
 * must all hide a name. IsApiCallName decides which names qualify at all.
 */
#include "source_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace portico::check {
namespace {

// A call site or definition as "name@line:column".
std::vector<std::string> Written(const std::vector<CallSite>& sites) {
  // Keeps the scan's order, since the expectations are compared as whole vectors.
  std::vector<std::string> out;
  for (const CallSite& site : sites) {
    out.push_back(site.name + "@" + std::to_string(site.at.line) + ":" +
                  std::to_string(site.at.column));
  }
  return out;
}

struct ScanCase {
  const char* what;
  std::string text;
  std::vector<std::string> calls;
  // Defaults to empty, so a case that omits it asserts that no definitions are found.
  std::vector<std::string> definitions = {};
};

TEST(ScanSource, FindsCallSitesWhereTheCompilerWouldSeeThem) {
  // Columns count bytes from 1. In the first case the tab is column 1, p column 2, and cudaMalloc
  // starts at column 6. In the UTF-8 case the two non-ASCII bytes, and the $, join the following
  // letters into one identifier, so neither spelling is an API call.
  const ScanCase cases[] = {
      {"a call, its line and byte column",
       "int x;\n\tp = cudaMalloc(&d, 4);\n",
       {"cudaMalloc@2:6"}},
      {"white space and a comment before the parenthesis",
       "cuInit\n  /* flags */ (0);\ncudaFree (p);\n",
       {"cuInit@1:1", "cudaFree@3:1"}},
      {"a template's arguments before the parenthesis",
       "d = cudaCreateChannelDesc<float>();\nif (cudaX < 3 && y > (z)) {}\n",
       {"cudaCreateChannelDesc@1:5"}},
      {"a global name, but not a member of the program's own",
       "::cudaFree(p); obj.cudaFree(p); ptr->cuInit(0); obj . cuInit(0);\n",
       {"cudaFree@1:3"}},
      {"names without the API's form, and names not followed by a call",
       "cudart(); cuda_check(); cublasCreate(&h); cu(); cudaError_t e = cudaSuccess;\n"
       "cudaStream_t s; sizeof(cudaDeviceProp);\n",
       {}},
      {"comments, and a line comment that a splice continues",
       "// cudaMalloc(&p, 1)\n/* cuInit(0)\n cudaFree(p) */ // a \\\ncudaFree(p);\ncuInit(0);\n",
       {"cuInit@5:1"}},
      {"string and character literals, escapes and prefixes",
       "s = \"cudaFree(p) \\\" cudaFree(p)\"; c = '\"'; cudaFree(p);\n"
       "w = L\"cuInit(0)\"; u = u8\"cuInit(0)\"; q = '\\''; cuInit(0);\n",
       {"cudaFree@1:44", "cuInit@2:48"}},
      {"an unclosed literal ends at its line's end",
       "s = \"cudaFree(p);\ncuInit(0);\n",
       {"cuInit@2:1"}},
      {"raw string literals, with and without a delimiter",
       "a = R\"(cudaFree(p) \" )\"; b = LR\"x(cuInit(0) )\" )x\"; cudaFree(p);\n"
       "c = R\"y(\ncuInit(0);\n)y\"; cuInit(0);\n",
       {"cudaFree@1:53", "cuInit@4:6"}},
      {"a quote after R that opens no raw string is an ordinary literal",
       "a = R\"x y(\"; cuInit(0);\n",
       {"cuInit@1:14"}},
      {"numbers that hold a name's letters, and digit separators",
       "x = 0x1cuInit(0) + 1'000'000 + 1e+5cuInit; cudaFree(p);\n",
       {"cudaFree@1:44"}},
      {"the header names of #include, but not what follows a directive",
       "#include <cudaFoo(1).h>\n  #  include_next <cuInit(0)>\n#include \"cuInit(0).h\"\n"
       "#if defined(cuInit)\n#error cuInit(0)\n#endif\n",
       {"cuInit@5:8"}},
      {"a less-than in an expression is not a header name", "x = a <cuInit(0);\n", {"cuInit@1:8"}},
      {"a macro's name is a definition, the calls in its body are calls",
       "#define cudaCheck(call) check(call)\n#define CHECK(x) cudaCheck(cuInit(x))\n"
       "/* */ #define cudaOther 1\n",
       {"cudaCheck@2:18", "cuInit@2:28"},
       {"cudaCheck@1:9", "cudaOther@3:15"}},
      {"a function definition, with a parameter list that spans lines, and a declaration",
       "__global__ void cudaKernel(int* p,\n    int n) { p[n] = cuX(0); }\n"
       "template <> float cuGet<float>(double x) { return x; }\nvoid cudaDecl(int);\n",
       {"cuX@2:21"},
       {"cudaKernel@1:17", "cuGet@3:19", "cudaDecl@4:6"}},
      {"declarations and variables built with parentheses follow a type",
       "extern \"C\" void cudaGLInit(int argc, char **argv);\ncudaError_t cudaOwnFn(int);\n"
       "dim3 cudaGridSize(128, 1, 1);\ncudaError_t\ncudaError() const { return e; }\n",
       {},
       {"cudaGLInit@1:17", "cudaOwnFn@2:13", "cudaGridSize@3:6", "cudaError@5:1"}},
      {"after a keyword, an operator or a directive's line, a name is called",
       "return cudaFree(p); else cuInit(0); x = sizeof cudaX(1);\n#endif\ncudaFree(p);\n"
       "#define CHECK cudaGetLastError()\n",
       {"cudaFree@1:8", "cuInit@1:26", "cudaX@1:48", "cudaFree@3:1", "cudaGetLastError@4:15"},
       {}},
      {"another scope's names and conversions are not calls; the global scope's are",
       "cudaNvSci::cudaNvSci(int x) {}\nstd::cudaFree(p); a<T>::cudaFree(p);\n"
       "explicit operator cuFloatComplex() const;\nreturn ::cudaFree(p);\n",
       {"cudaFree@4:10"}},
      {"a braced argument does not make a call a definition",
       "cudaLaunchKernel(k, dim3{1, 1, 1}, args);\nif (cudaFree(p)) { }\n",
       {"cudaLaunchKernel@1:1", "cudaFree@2:5"}},
      {"an identifier with UTF-8 bytes or a $ is one name",
       "\xc3\xa9"
       "cuInit(0); a$cuInit(0);\n",
       {}},
      {"an unclosed comment or call at the end of the text",
       "cuInit(0, \"x\"\n/* cudaFree(",
       {"cuInit@1:1"}},
      {"CRLF line ends", "x;\r\ncuInit(0);\r\n// \\\r\ncudaFree(p);\r\n", {"cuInit@2:1"}},
  };
  for (const ScanCase& test : cases) {
    SCOPED_TRACE(test.what);
    const SourceScan scan = ScanSource(test.text);
    EXPECT_EQ(Written(scan.calls), test.calls);
    // Definitions are checked in every case, so a stray definition fails a calls-only case.
    EXPECT_EQ(Written(scan.definitions), test.definitions);
  }
}

// Commas nested in parentheses, brackets or braces do not separate arguments, and a list holding
// only a comment counts as 0. A cast counts when written C-style or with reinterpret_cast to a
// void pointer type, but not for a type such as voidish that merely begins with those letters.
TEST(ScanSource, CountsEachCallsArgumentsAndSeesCastsToVoidPointers) {
  struct ArgumentCase {
    const char* text;
    int arguments;
    bool void_pointer_cast;
  };
  const ArgumentCase cases[] = {
      {"cudaDeviceSynchronize( /* none */ );", 0, false},
      {"cudaMallocHost(&p, n);", 2, false},
      {"cudaMallocHost((void **)&p, n);", 2, true},
      {"cudaMallocHost(reinterpret_cast<void**>(&p), n);", 2, true},
      {"cudaOccupancyMaxActiveBlocksPerMultiprocessor(&n, (const void *)k, 256, 0);", 4, true},
      {"cudaMallocAsync(&p, f(a, b), pool[i, j], s);", 4, false},
      {"cudaLaunchKernel(k, dim3{1, 1, 1}, {2, 2}, args, 0, (voidish)s);", 6, false},
      {"cudaEventCreate(&e,\n  // a, b\n  flags);", 2, false},
  };
  for (const ArgumentCase& test : cases) {
    SCOPED_TRACE(test.text);
    const SourceScan scan = ScanSource(test.text);
    // Each text holds exactly one call, and calls[0] relies on it.
    ASSERT_EQ(scan.calls.size(), 1u);
    EXPECT_EQ(scan.calls[0].arguments, test.arguments);
    EXPECT_EQ(scan.calls[0].void_pointer_cast, test.void_pointer_cast);
  }
}

TEST(ScanSource, TellsWhereAFileAsksForThePerThreadDefaultStream) {
  // Leading spaces and spaces after # are allowed. The position is that of the macro name: in " #
  // define CUDA_..." the name starts at column 12.
  EXPECT_EQ(ScanSource("// x\n #  define CUDA_API_PER_THREAD_DEFAULT_STREAM 1\n").per_thread_stream,
            (SourcePosition{2, 12}));
  // A commented-out #define and an #ifdef test of the macro both leave the position unset.
  EXPECT_EQ(ScanSource("// #define CUDA_API_PER_THREAD_DEFAULT_STREAM\n"
                       "#ifdef CUDA_API_PER_THREAD_DEFAULT_STREAM\n")
                .per_thread_stream,
            std::nullopt);
}

TEST(ScanSource, TellsWhereAFileFirstDefinesOrLaunchesKernels) {
  struct KernelCase {
    const char* text;
    std::optional<SourcePosition> kernels;
  };
  const KernelCase cases[] = {
      {"void f();\n__global__ void k() {}\n__global__ void j() {}\n", SourcePosition{2, 1}},
      {"int main() {\n  k<<<1, 1>>>();\n}\n", SourcePosition{2, 4}},
      {"// __global__ k<<<1, 1>>>\nconst char* s = \"<<<\";\nint x = a << b;\n", std::nullopt},
      {"int my__global__;\n", std::nullopt},
  };
  for (const KernelCase& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(ScanSource(test.text).kernels, test.kernels);
  }
}

// The prefix must be followed directly by an upper-case letter. That is why cuda9X (a digit),
// cublasCreate (lower-case b) and Cuda (wrong case) are rejected.
TEST(IsApiCallName, TakesCudaOrCuThenAnUpperCaseLetter) {
  for (const char* name : {"cudaMalloc", "cuInit", "cuDeviceGet", "cudaX"}) {
    EXPECT_TRUE(IsApiCallName(name)) << name;
  }
  for (const char* name :
       {"cuda", "cu", "cudart", "cuda_check", "cublasCreate", "Cuda", "cuda9X"}) {
    EXPECT_FALSE(IsApiCallName(name)) << name;
  }
}

}  // namespace
}  // namespace portico::check
