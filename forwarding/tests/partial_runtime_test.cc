// libportico.so against a stand-in runtime that lacks some counterparts
// (halyard/partial_omissions.inc): it still loads, the entries whose
// counterparts exist work, and `ldd -r` names exactly the missing ones.
// The library is opened with dlopen, as this program does not link it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "call_with_registers.h"
#include "testing/run_program.h"
#include "sentinels.h"

namespace {

const std::set<std::string> kMissing = {
#define OMIT(name) #name,
#include "halyard/partial_omissions.inc"
#undef OMIT
};

void* OpenPortico(int mode) { return dlopen("libportico.so", mode); }

TEST(PorticoPartialRuntime, LoadsLazilyAndPresentCounterpartsWork) {
  void* library = OpenPortico(RTLD_LAZY);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name : {"cudaMalloc", "cuMemAlloc", "cudaThreadExit"}) {
    SCOPED_TRACE(name);
    void* entry = dlsym(library, name);
    ASSERT_NE(entry, nullptr);
    alignas(16) unsigned char out[32];
    const CallFrame frame = SentinelFrame(out);
    const auto* result = reinterpret_cast<const char*>(portico_call_with(entry, &frame));
    const std::string want =
        std::string("w") + (std::string(name) == "cudaThreadExit" ? "cudaDeviceReset" : name);
    EXPECT_EQ(want, result);
  }
  // Not-supported entries call nothing, so they work whatever is missing.
  const CallFrame frame = SentinelFrame(nullptr);
  EXPECT_EQ(portico_call_with(dlsym(library, "cuMemAlloc_v2"), &frame), 801u);
}

TEST(PorticoPartialRuntime, ImmediateBindingRefusesToLoad) {
  EXPECT_EQ(OpenPortico(RTLD_NOW), nullptr);
  const std::string error = dlerror();
  EXPECT_NE(error.find("undefined symbol: w"), std::string::npos) << error;
}

TEST(PorticoPartialRuntimeDeathTest, CallingAnEntryWithoutCounterpartEndsTheProcess) {
  // The dynamic linker's own answer to a missing lazy symbol.
  EXPECT_EXIT(
      {
        void* library = OpenPortico(RTLD_LAZY);
        auto entry = reinterpret_cast<int (*)()>(dlsym(library, "cudaGraphDebugDotPrint"));
        entry();
      },
      ::testing::ExitedWithCode(127), "undefined symbol: wcudaGraphDebugDotPrint");
}

TEST(PorticoPartialRuntime, LddListsExactlyTheMissingCounterparts) {
  common::testing::ProgramOptions bind_now;
  bind_now.environment = common::testing::EnvironmentWith({"LD_BIND_NOW=1"});
  const auto run = common::testing::RunProgram({"ldd", "-r", PORTICO_LIBRARY}, bind_now);
  const std::string out = run.out + run.err;

  std::set<std::string> missing;
  const std::string marker = "undefined symbol: ";
  for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at)) {
    at += marker.size();
    missing.insert(out.substr(at, out.find_first_of(" \t\n", at) - at));
  }
  EXPECT_EQ(missing, kMissing) << out;
}

}  // namespace
