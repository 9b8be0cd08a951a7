// The link stub libhalyard.so, opened by its path: every counterpart that
// the tables bind is there and answers 34, the CUDA stub-library status, or
// a null or zeroed result where the CUDA name returns no status.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "test_entry_table.h"

namespace {

constexpr int kStubLibraryStatus = 34;

// struct cudaChannelFormatDesc (cuda_prototypes.h declares the entries
// themselves, which test_entry_table.h declares differently).
struct ChannelFormatDesc {
  int x, y, z, w, f;
};

TEST(HalyardLinkStub, EveryCounterpartAnswersLikeAStubLibrary) {
  void* stub = dlopen(HALYARD_LINK_STUB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(stub, nullptr) << dlerror();
  const std::set<std::string> string_results = {"wcudaGetErrorName", "wcudaGetErrorString"};
  for (const Entry& e : AllEntries()) {
    if (e.answers_not_supported()) continue;
    const std::string name = e.counterpart();
    void* function = dlsym(stub, name.c_str());
    ASSERT_NE(function, nullptr) << name << " is missing";
    if (e.returns_structure) {
      using Function = ChannelFormatDesc (*)(int, int, int, int, int);
      const ChannelFormatDesc desc = reinterpret_cast<Function>(function)(1, 2, 3, 4, 5);
      EXPECT_EQ(desc.x | desc.y | desc.z | desc.w | desc.f, 0) << name;
    } else if (string_results.count(name)) {
      EXPECT_EQ(reinterpret_cast<const char* (*)(int)>(function)(0), nullptr) << name;
    } else {
      EXPECT_EQ(reinterpret_cast<int (*)()>(function)(), kStubLibraryStatus) << name;
    }
  }
  dlclose(stub);
}

}  // namespace
