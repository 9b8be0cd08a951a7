// Work on items spread over threads as they are found, its results taken in
// the order the items were found.
//
//   RunInOrder<FoundFile, Outcome>(jobs,
//       [&] { return walk.Next(); },                                 // any thread, one at a time
//       [&](const FoundFile& file) { return CheckOneFile(file); },  // any thread
//       [&](FoundFile& file, Outcome& outcome) { Report(outcome); });  // this thread, in order
//
// Each thread free takes the next item from `next` itself (one thread at a
// time, so `next` need not be thread-safe: a walk that reads directories as
// it goes feeds the threads while they check), works on it, and leaves the
// result in a ring; the calling thread takes each result as soon as it and
// all before it are done, and checks items itself while the next result is
// not ready (so `jobs` threads check in all). No item is taken from `next` a window of results
// ahead of the next to be taken, so memory stays bounded however long the
// walk and however slow taking is. With one job, or when no thread can be
// started (a process short of memory for stacks), everything runs on the
// calling thread; when only some can, those do the work. `work` must not
// throw; `next` and `take` may, which ends the run once the threads stop.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace regprune::check {

/// A lock held for microseconds at a time by threads that each come back
/// every few dozen: spinning a little, then yielding, costs far less than
/// sleeping in the kernel and being woken.
class BriefLock {
 public:
  void lock() {
    for (unsigned spins = 0; held_.exchange(true, std::memory_order_acquire); ++spins) {
      while (held_.load(std::memory_order_relaxed)) {
        if (++spins % 64 == 0) std::this_thread::yield();
      }
    }
  }
  bool try_lock() {
    return !held_.load(std::memory_order_relaxed) &&
           !held_.exchange(true, std::memory_order_acquire);
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

/// The processors this process may run on (at least 1).
unsigned ProcessorsAvailable();

/// The jobs the process's limit on open files allows, each holding a few
/// descriptors at once (the file read, its replacement, the directory it is
/// in) beside those the process holds already; at least 1.
unsigned JobsTheOpenFileLimitAllows();

/// The jobs a limit on the address space (ulimit -v) leaves room for: each
/// thread's stack and the memory of the file it checks, out of half of what
/// is left (the rest for the main thread and the largest file); at least 1.
unsigned JobsTheAddressSpaceAllows();

template <typename Item, typename Outcome>
void RunInOrder(unsigned jobs, const std::function<std::optional<Item>()>& next,
                const std::function<Outcome(const Item&)>& work,
                const std::function<void(Item&, Outcome&)>& take) {
  // The first items are taken before any thread starts, so that a run of
  // fewer items than jobs starts no more threads than it has items.
  std::vector<Item> first;
  std::size_t first_taken = 0;
  bool ended = false;
  while (first.size() < jobs && !ended) {
    std::optional<Item> item = next();
    ended = !item.has_value();
    if (item) first.push_back(std::move(*item));
  }
  auto following = [&]() -> std::optional<Item> {
    if (first_taken < first.size()) return std::move(first[first_taken++]);
    if (ended) return std::nullopt;
    return next();
  };
  auto one_by_one = [&] {
    while (std::optional<Item> item = following()) {
      Outcome outcome = work(*item);
      take(*item, outcome);
    }
  };
  if (first.size() < jobs) jobs = static_cast<unsigned>(first.size());
  if (jobs <= 1) return one_by_one();

  // A ring of results: item i waits in slot i % window until taken. Results
  // are handed over through atomics, and a thread sleeps (on the atomic
  // itself) only when it has to; only taking the next item holds a lock.
  const std::size_t window = std::size_t{jobs} * 16;
  enum State : int { kEmpty, kFilled, kEnd };
  struct Slot {
    std::optional<std::pair<Item, Outcome>> result;
    std::atomic<int> state{kEmpty};
  };
  const std::unique_ptr<Slot[]> slots(new Slot[window]);
  BriefLock walking;
  std::size_t next_item = 0;  // under `walking`
  bool walked = false;        // under `walking`
  std::atomic<std::size_t> next_taken{0};
  std::atomic<bool> stopped{false};
  std::exception_ptr walk_failure;  // under `walking`, then read once the threads are joined

  auto wait_for_room = [&](std::size_t item) {
    for (std::size_t taken = next_taken.load(std::memory_order_acquire); item >= taken + window;
         taken = next_taken.load(std::memory_order_acquire)) {
      next_taken.wait(taken, std::memory_order_acquire);
    }
    return !stopped.load(std::memory_order_acquire);
  };
  // Takes the walk's next item and works on it; false once there is none.
  // The calling thread, which alone takes results, asks only when it would
  // otherwise sleep: it must never wait for room, nor behind another thread.
  auto claim_and_work = [&](bool calling_thread) {
    std::optional<Item> item;
    std::size_t index = 0;
    {
      std::unique_lock lock(walking, std::defer_lock);
      if (!calling_thread) {
        lock.lock();
      } else if (!lock.try_lock()) {
        return false;
      }
      if (walked || stopped.load(std::memory_order_acquire)) return false;
      index = next_item;
      if (calling_thread) {
        if (index >= next_taken.load(std::memory_order_relaxed) + window) return false;
      } else if (!wait_for_room(index)) {  // room first: the walk never runs a window ahead
        return false;
      }
      try {
        item = following();
      } catch (...) {
        walk_failure = std::current_exception();  // the run ends after what came before
      }
      ++next_item;
      walked = !item.has_value();
    }
    Slot& slot = slots[index % window];
    if (!item) {
      slot.state.store(kEnd, std::memory_order_release);
      slot.state.notify_one();
      return false;
    }
    Outcome outcome = work(*item);
    slot.result.emplace(std::move(*item), std::move(outcome));
    slot.state.store(kFilled, std::memory_order_release);
    slot.state.notify_one();
    return true;
  };
  auto worker = [&] {
    while (claim_and_work(false)) {
    }
  };
  std::vector<std::thread> threads;
  // The calling thread checks too, whenever the next result is not ready.
  threads.reserve(jobs - 1);
  for (unsigned t = 0; t + 1 < jobs; ++t) {
    try {
      threads.emplace_back(worker);
    } catch (const std::exception&) {
      break;  // no stack or memory to be had: the threads started do the work
    }
  }
  if (threads.empty()) return one_by_one();

  // Should taking throw (memory running out), the threads stop after the
  // items they hold, and the exception goes on once they have.
  std::exception_ptr failure;
  for (std::size_t i = 0; !failure; ++i) {
    Slot& slot = slots[i % window];
    while (slot.state.load(std::memory_order_acquire) == kEmpty) {
      if (!claim_and_work(true)) {
        slot.state.wait(kEmpty, std::memory_order_acquire);
        break;
      }
    }
    if (slot.state.load(std::memory_order_acquire) == kEnd) break;
    try {
      take(slot.result->first, slot.result->second);
    } catch (...) {
      failure = std::current_exception();
    }
    slot.result.reset();
    slot.state.store(kEmpty, std::memory_order_relaxed);
    next_taken.store(i + 1, std::memory_order_release);
    next_taken.notify_all();
  }
  if (failure) {
    stopped.store(true, std::memory_order_release);
    next_taken.store(std::size_t(-1) / 2, std::memory_order_release);
    next_taken.notify_all();
  }
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
  if (walk_failure) std::rethrow_exception(walk_failure);
}

}  // namespace regprune::check
