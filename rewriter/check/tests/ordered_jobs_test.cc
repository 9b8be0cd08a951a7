// RunInOrder as the walk uses it: items found one at a time, worked on out
// of order, taken in order, never more than a window of them at once.
#include "ordered_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace regprune::check {
namespace {

// Items of uneven cost, so that threads finish them out of order; the
// furthest the walk ever got ahead of what was taken is kept.
TEST(RunInOrder, TakesInOrderWhatIsFoundAsItGoesWithinAWindow) {
  for (unsigned jobs : {1u, 2u, 8u}) {
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{3000}}) {
      SCOPED_TRACE(std::to_string(jobs) + " jobs, " + std::to_string(count) + " items");
      std::size_t found = 0;
      std::atomic<std::size_t> taken{0};
      std::size_t furthest_ahead = 0;
      std::vector<std::size_t> order;
      RunInOrder<std::size_t, std::string>(
          jobs,
          [&]() -> std::optional<std::size_t> {
            furthest_ahead = std::max(furthest_ahead, found - taken.load());
            if (found == count) return std::nullopt;
            return found++;
          },
          [](const std::size_t& item) {
            if (item % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            return std::to_string(item);
          },
          [&](std::size_t& item, std::string& outcome) {
            EXPECT_EQ(outcome, std::to_string(item));
            order.push_back(item);
            taken.store(taken.load() + 1);
          });
      ASSERT_EQ(order.size(), count);
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(order[i], i);
      EXPECT_LE(furthest_ahead, std::size_t{jobs} * 16 + jobs);
    }
  }
}

// A failure while taking, or while finding, ends the run once the threads
// have stopped, and reaches the caller.
TEST(RunInOrder, AFailureInTakingOrFindingReachesTheCaller) {
  for (bool in_finding : {false, true}) {
    std::size_t found = 0;
    std::size_t taken = 0;
    EXPECT_THROW((RunInOrder<std::size_t, std::size_t>(
                     8,
                     [&]() -> std::optional<std::size_t> {
                       if (in_finding && found == 100) throw std::runtime_error("walk");
                       return found++;  // endless unless something fails
                     },
                     [](const std::size_t& item) { return item; },
                     [&](std::size_t&, std::size_t&) {
                       if (!in_finding && ++taken == 100) throw std::runtime_error("take");
                     })),
                 std::runtime_error);
  }
}

}  // namespace
}  // namespace regprune::check
