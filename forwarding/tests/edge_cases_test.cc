// The rows whose behaviour is easy to get wrong, called through their real
// parameter lists as an application would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cuda_prototypes.h"
#include "halyard/halyard_call.h"

namespace {

// Counterparts return their name; a 32-bit status keeps its low half.
int StatusOf(const char* counterpart) {
  // The counterpart returns its name pointer in %rax, and an int-returning prototype reads only
  // the low 32 bits. The expected status is therefore that pointer truncated the same way.
  return static_cast<int>(reinterpret_cast<uintptr_t>(counterpart));
}

// Resetting before each test makes Last() and the call count reflect only that test.
class PorticoEdgeCases : public ::testing::Test {
 protected:
  void SetUp() override { halyard_reset(); }
  static const HalyardCall& Last() { return *halyard_last_call(); }
  // A reset clears counterpart, so "(nothing)" means no counterpart ran.
  static std::string Reached() { return Last().counterpart ? Last().counterpart : "(nothing)"; }
};

// The application passes cudaMemcpyDefault, but the fifth register arrives holding
// cudaMemcpyDeviceToHost. The other four arguments are unchanged.
TEST_F(PorticoEdgeCases, MemcpyFromSymbolArrivesWithDeviceToHost) {
  char dst[4] = {}, symbol[4] = {};
  cudaMemcpyFromSymbol(dst, symbol, 3, 1, cudaMemcpyDefault);
  EXPECT_EQ(Reached(), "wcudaMemcpyFromSymbol");
  EXPECT_EQ(Last().gpr[0], reinterpret_cast<uintptr_t>(dst));
  EXPECT_EQ(Last().gpr[1], reinterpret_cast<uintptr_t>(symbol));
  EXPECT_EQ(Last().gpr[2], 3u);
  EXPECT_EQ(Last().gpr[3], 1u);
  EXPECT_EQ(static_cast<int>(Last().gpr[4]), cudaMemcpyDeviceToHost);
}

// The stream is the eighth argument, so it sits in the second stack slot. A non-null handle must
// arrive there as 0, while kind keeps cudaMemcpyDefault.
TEST_F(PorticoEdgeCases, Memcpy2DAsyncArrivesOnTheNullStream) {
  char buffer[16] = {};
  cudaMemcpy2DAsync(buffer, 8, buffer + 8, 4, 2, 1, cudaMemcpyDefault,
                    reinterpret_cast<cudaStream_t>(0x5743));
  EXPECT_EQ(Reached(), "wcudaMemcpy2DAsync");
  EXPECT_EQ(Last().gpr[5], 1u);                                     // height, the sixth
  EXPECT_EQ(static_cast<int>(Last().stack[0]), cudaMemcpyDefault);  // kind, the seventh
  EXPECT_EQ(Last().stack[1], 0u);                                   // stream, the eighth
}

// cudaThreadSynchronize and cudaDeviceSynchronize share one counterpart, and so do cuCtxCreate and
// cuCtxCreate_v2. cuCtxCreate_v3 keeps its own.
TEST_F(PorticoEdgeCases, RedirectedNamesReachTheirTargetsCounterpart) {
  struct Case {
    const char* what;
    int (*call)();
    const char* counterpart;
  } cases[] = {
      {"cudaThreadSynchronize", [] { return cudaThreadSynchronize(); }, "wcudaDeviceSynchronize"},
      {"cudaDeviceSynchronize", [] { return cudaDeviceSynchronize(); }, "wcudaDeviceSynchronize"},
      {"cudaGraphInstantiate", [] { return cudaGraphInstantiate(nullptr, nullptr, 1); },
       "wcudaGraphInstantiateWithFlags"},
      {"cuCtxCreate", [] { return cuCtxCreate(nullptr, 0, 0); }, "wcuCtxCreate"},
      {"cuCtxCreate_v2", [] { return cuCtxCreate_v2(nullptr, 0, 0); }, "wcuCtxCreate"},
      {"cuCtxCreate_v3", [] { return cuCtxCreate_v3(nullptr, nullptr, 0, 0, 0); },
       "wcuCtxCreate_v3"},
      {"cuStreamGetCaptureInfo", [] { return cuStreamGetCaptureInfo(nullptr, nullptr, nullptr); },
       "wcuStreamGetCaptureInfo_v2"},
      {"cuMemAlloc", [] { return cuMemAlloc(nullptr, 64); }, "wcuMemAlloc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once per test, so each case resets the recorder itself.
    halyard_reset();
    const int status = c.call();
    EXPECT_EQ(Reached(), c.counterpart);
    // The status equals the truncated name pointer, showing the counterpart's result comes back
    // untouched.
    EXPECT_EQ(status, StatusOf(Last().counterpart));
  }
}

// Each call returns 801 without running any counterpart: the output arguments keep their preset
// values and the call count stays 0.
TEST_F(PorticoEdgeCases, NotSupportedNamesAnswer801WithoutTheRuntime) {
  CUdeviceptr device = 0x1234;
  EXPECT_EQ(cuMemAlloc_v2(&device, 64), 801);
  EXPECT_EQ(device, 0x1234u);
  EXPECT_EQ(cudaGraphExecUpdate(nullptr, nullptr, nullptr), 801);
  CUlibrary library = reinterpret_cast<CUlibrary>(0x77);
  EXPECT_EQ(cuLibraryLoadData(&library, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0), 801);
  EXPECT_EQ(library, reinterpret_cast<CUlibrary>(0x77));
  EXPECT_EQ(halyard_call_count(), 0u);
}

// Each field comes back raised by the delta, which shows the structure was filled through the
// hidden result pointer.
TEST_F(PorticoEdgeCases, CreateChannelDescReturnsTheCounterpartsStructure) {
  const cudaChannelFormatDesc desc = cudaCreateChannelDesc(8, 16, 24, 32, 2);
  EXPECT_EQ(Reached(), "wcudaCreateChannelDesc");
  const int d = HALYARD_CHANNEL_DESC_DELTA;
  EXPECT_EQ(desc.x, 8 + d);
  EXPECT_EQ(desc.y, 16 + d);
  EXPECT_EQ(desc.z, 24 + d);
  EXPECT_EQ(desc.w, 32 + d);
  EXPECT_EQ(desc.f, 2 + d);
}

TEST_F(PorticoEdgeCases, StringResultPassesBack) {
  EXPECT_STREQ(cudaGetErrorString(801), "wcudaGetErrorString");
  // Only the low half is checked, because the ABI leaves the upper 32 bits of an int argument
  // unspecified.
  EXPECT_EQ(Last().gpr[0] & 0xffffffffu, 801u);
}

// 0xff, 0xffff and 0x80 are compared against the full 64-bit register, so any sign extension would
// fail.
TEST_F(PorticoEdgeCases, MemsetFillValuesArriveUnsigned) {
  cuMemsetD8(0x1000, 0xff, 4);
  EXPECT_EQ(Reached(), "wcuMemsetD8");
  EXPECT_EQ(Last().gpr[1], 0xffu);
  cuMemsetD16(0x1000, 0xffff, 4);
  EXPECT_EQ(Reached(), "wcuMemsetD16");
  EXPECT_EQ(Last().gpr[1], 0xffffu);
  cuMemsetD2D8Async(0x1000, 64, 0x80, 4, 2, nullptr);
  EXPECT_EQ(Reached(), "wcuMemsetD2D8Async");
  EXPECT_EQ(Last().gpr[2], 0x80u);
}

// The float is read from the low four bytes of xmm0, and the int offset from the low half of the
// second general register.
TEST_F(PorticoEdgeCases, FloatArgumentArrivesInItsVectorRegister) {
  cuParamSetf(nullptr, 4, 1.5f);
  EXPECT_EQ(Reached(), "wcuParamSetf");
  float value;
  std::memcpy(&value, &Last().xmm[0][0], sizeof value);
  EXPECT_EQ(value, 1.5f);
  EXPECT_EQ(Last().gpr[1] & 0xffffffffu, 4u);
}

}  // namespace
