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

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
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
  // there is no lock: items are claimed, and results handed over, through
  // atomics, and a thread sleeps (on the atomic itself) only when it has to.
  const std::size_t window = std::size_t{jobs} * 16;
  struct Slot {
    std::optional<Outcome> outcome;
    std::atomic<bool> filled{false};
  };
  const std::unique_ptr<Slot[]> slots(new Slot[window]);
  std::atomic<std::size_t> next_item{0};
  std::atomic<std::size_t> next_taken{0};
  std::atomic<bool> stopped{false};

  auto worker = [&] {
    for (;;) {
      const std::size_t item = next_item.fetch_add(1, std::memory_order_relaxed);
      if (item >= count) return;
      for (std::size_t taken = next_taken.load(std::memory_order_acquire); item >= taken + window;
           taken = next_taken.load(std::memory_order_acquire)) {
        next_taken.wait(taken, std::memory_order_acquire);
      }
      if (stopped.load(std::memory_order_acquire)) return;
      Slot& slot = slots[item % window];
      slot.outcome.emplace(work(item));
      slot.filled.store(true, std::memory_order_release);
      slot.filled.notify_one();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(jobs);
  for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(worker);
  // Should taking throw (memory running out), the threads stop after the
  // items they hold, and the exception goes on once they have.
  std::exception_ptr failure;
  for (std::size_t i = 0; i < count && !failure; ++i) {
    Slot& slot = slots[i % window];
    slot.filled.wait(false, std::memory_order_acquire);
    try {
      take(i, *slot.outcome);
    } catch (...) {
      failure = std::current_exception();
    }
    slot.outcome.reset();
    slot.filled.store(false, std::memory_order_relaxed);
    next_taken.store(i + 1, std::memory_order_release);
    next_taken.notify_all();
  }
  if (failure) {
    stopped.store(true, std::memory_order_release);
    next_taken.store(count + window, std::memory_order_release);
    next_taken.notify_all();
  }
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace regprune::check
