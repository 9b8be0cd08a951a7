// Many threads calling every forwarding entry for the first time at once,
// each first call racing with the others through the dynamic linker's lazy
// lookup of the counterpart. A program of its own, so no earlier test has
// bound anything.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include "call_with_registers.h"
#include "halyard/halyard_call.h"
#include "sentinels.h"
#include "test_entry_table.h"

namespace {

TEST(PorticoThreads, FirstCallsFromManyThreadsAtOnceReachTheRightCounterparts) {
  ASSERT_EQ(getenv("LD_BIND_NOW"), nullptr) << "the race needs lazy binding";
  std::vector<const Entry*> forwarding;
  for (const Entry& e : AllEntries())
    if (!e.answers_not_supported()) forwarding.push_back(&e);

  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      alignas(16) unsigned char out[32];
      const CallFrame frame = SentinelFrame(out);
      start.arrive_and_wait();
      // Half the threads walk the table backwards, so first calls meet
      // from both ends as well as head-on.
      for (size_t i = 0; i < forwarding.size(); ++i) {
        const Entry& e = *forwarding[t % 2 ? forwarding.size() - 1 - i : i];
        const uint64_t result = portico_call_with(e.address, &frame);
        const bool right = e.returns_structure
                               ? result == frame.gpr[0]
                               : e.counterpart() == reinterpret_cast<const char*>(result);
        if (!right) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(halyard_call_count(), uint64_t{kThreads} * forwarding.size());
}

}  // namespace
