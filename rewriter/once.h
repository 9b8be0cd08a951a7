// Work done once, by whichever thread asks for it first, as std::call_once
// does; the others wait for it to be done.
//
//   Once computed;
//   computed.Call([&] { value = Compute(); });
//
// glibc's call_once makes a system call to wake waiters every time its work
// is done, whether anyone waits or not. A run of regprune does a few dozen
// such pieces of work, one thread alone, on machines where a system call is
// dear; here a thread that finds the work done reads one flag, and one that
// does the work takes and gives back a mutex no one else holds, with no
// system call. Work that throws is not done, and the next caller tries it.
#pragma once

#include <atomic>
#include <mutex>

namespace regprune {

class Once {
 public:
  template <typename Work>
  void Call(Work&& work) {
    if (done_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (done_.load(std::memory_order_relaxed)) return;
    work();
    done_.store(true, std::memory_order_release);
  }

 private:
  std::atomic<bool> done_{false};
  std::mutex mutex_;
};

}  // namespace regprune
