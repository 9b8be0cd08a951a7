// Work on many items spread over threads, its results taken in item order.
//
//   RunInOrder<Outcome>(files.size(), jobs,
//       [&](std::size_t i) { return CheckOneFile(files[i]); },   // any thread
//       [&](std::size_t i, Outcome& outcome) { Report(outcome); });  // this thread, in order
//
// Items are handed to the threads in order, each to the first thread free;
// the calling thread takes each result as soon as it and all before it are
// done. At most a few results per thread wait to be taken, so memory stays
// bounded however slow taking is. With one job everything runs on the
// calling thread. `work` must not throw; `take` may.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace regprune::check {

/// The processors this process may run on (at least 1).
unsigned ProcessorsAvailable();

template <typename Outcome>
void RunInOrder(std::size_t count, unsigned jobs,
                const std::function<Outcome(std::size_t)>& work,
                const std::function<void(std::size_t, Outcome&)>& take) {
  if (jobs > count) jobs = static_cast<unsigned>(count);
  if (jobs <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      Outcome outcome = work(i);
      take(i, outcome);
    }
    return;
  }
  // A ring of results: item i waits in slot i % window until taken, and no
  // thread starts an item a window ahead of the next to be taken. Items are
  // often small (a file of a few kilobytes is checked in microseconds), so
  // nobody is woken who is not waiting: waking costs more than the item.
  const std::size_t window = std::size_t{jobs} * 16;
  std::vector<std::optional<Outcome>> ready(window);
  std::mutex mutex;
  std::condition_variable done_one;   // the items the taker waits for are ready
  std::condition_variable taken_one;  // the window moved on
  std::size_t next_item = 0;
  std::size_t next_taken = 0;
  // The taker, finding the next item not ready, sleeps until it and the
  // few after it are: one wake-up for a batch rather than one an item.
  std::size_t awaited_first = count;  // count: the taker is awake
  std::size_t awaited_last = count;
  auto awaited_ready = [&] {
    for (std::size_t i = awaited_first; i <= awaited_last; ++i) {
      if (!ready[i % window].has_value()) return false;
    }
    return true;
  };
  unsigned workers_waiting = 0;

  auto worker = [&] {
    for (;;) {
      std::size_t item;
      {
        std::unique_lock lock(mutex);
        while (next_item < count && next_item >= next_taken + window) {
          ++workers_waiting;
          taken_one.wait(lock);
          --workers_waiting;
        }
        if (next_item >= count) return;
        item = next_item++;
      }
      Outcome outcome = work(item);
      bool wake = false;
      {
        const std::lock_guard lock(mutex);
        ready[item % window].emplace(std::move(outcome));
        wake = item >= awaited_first && item <= awaited_last && awaited_ready();
      }
      if (wake) done_one.notify_one();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(jobs);
  for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(worker);
  // Should taking throw (memory running out), the threads stop after the
  // items they hold, and the exception goes on once they have.
  std::exception_ptr failure;
  for (std::size_t i = 0; i < count && !failure; ++i) {
    std::optional<Outcome> outcome;
    bool wake = false;
    {
      std::unique_lock lock(mutex);
      if (!ready[i % window].has_value()) {
        awaited_first = i;
        awaited_last = std::min(i + jobs - 1, count - 1);
        while (!awaited_ready()) done_one.wait(lock);
        awaited_first = awaited_last = count;
      }
      outcome = std::move(ready[i % window]);
      ready[i % window].reset();
      ++next_taken;
      wake = workers_waiting != 0;
    }
    if (wake) taken_one.notify_all();
    try {
      take(i, *outcome);
    } catch (...) {
      failure = std::current_exception();
      const std::lock_guard lock(mutex);
      next_item = count;
    }
  }
  taken_one.notify_all();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace regprune::check
