#include "source_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace portico::check {
namespace {

// A call site or definition as "name@line:column".
std::vector<std::string> Written(const std::vector<CallSite>& sites) {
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
  std::vector<std::string> definitions = {};
};

TEST(ScanSource, FindsCallSitesWhereTheCompilerWouldSeeThem) {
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
      {"a function definition, with a parameter list that spans lines",
       "__global__ void cudaKernel(int* p,\n    int n) { p[n] = cuX(0); }\n"
       "template <> float cuGet<float>(double x) { return x; }\nvoid cudaDecl(int);\n",
       {"cuX@2:21", "cudaDecl@4:6"},
       {"cudaKernel@1:17", "cuGet@3:19"}},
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
    EXPECT_EQ(Written(scan.definitions), test.definitions);
  }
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
