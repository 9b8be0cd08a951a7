// The entries keep no state, so nothing ties them to the thread or context of
// the library's first call: they work from a signal handler, and from threads
// that existed before any entry was called. A program of its own, so the calls
// here are the process's first.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <mutex>
#include <thread>

#include "cuda_prototypes.h"
#include "halyard/halyard_call.h"

namespace {

bool LastCallReached(const char* counterpart) {
  const HalyardCall* call = halyard_last_call();
  return call != nullptr && std::strcmp(call->counterpart, counterpart) == 0;
}

std::atomic<int> handler_not_supported{0};
std::atomic<bool> handler_reached_counterpart{false};

void CallEntriesFromHandler(int) {
  handler_not_supported = cuMemAlloc_v2(nullptr, 64);
  // The first call of this entry: its counterpart is looked up right here.
  cudaDeviceSynchronize();
  handler_reached_counterpart = LastCallReached("wcudaDeviceSynchronize");
}

TEST(PorticoStatelessCalls, EntriesWorkInsideASignalHandler) {
  struct sigaction action {};
  action.sa_handler = CallEntriesFromHandler;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, nullptr), 0);
  ASSERT_EQ(halyard_call_count(), 0u);
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_EQ(handler_not_supported.load(), 801);
  EXPECT_TRUE(handler_reached_counterpart.load());
  EXPECT_EQ(halyard_call_count(), 1u);
}

TEST(PorticoStatelessCalls, ThreadsCreatedBeforeTheFirstCall) {
  ASSERT_EQ(halyard_call_count(), 0u);
  std::latch go(1);
  std::atomic<int> reached{0};
  std::mutex serialised;  // halyard_last_call() is shared by all threads
  auto worker = [&](void (*call)(), const char* counterpart) {
    go.wait();
    std::lock_guard<std::mutex> lock(serialised);
    call();
    if (LastCallReached(counterpart)) ++reached;
  };
  std::thread runtime_user(
      worker,
      [] {
        void* pointer = nullptr;
        cudaMalloc(&pointer, 64);
      },
      "wcudaMalloc");
  std::thread driver_user(
      worker,
      [] {
        EXPECT_EQ(cuMemAlloc_v2(nullptr, 64), 801);
        cuMemsetD8(0, 0xFF, 1);
      },
      "wcuMemsetD8");
  go.count_down();
  runtime_user.join();
  driver_user.join();
  EXPECT_EQ(reached.load(), 2);
  EXPECT_EQ(halyard_call_count(), 2u);
}

}  // namespace
