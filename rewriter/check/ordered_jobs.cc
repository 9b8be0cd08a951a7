#include "ordered_jobs.h"

#include <sched.h>

namespace regprune::check {

unsigned ProcessorsAvailable() {
  // The affinity mask, not the machine's count: a run confined by taskset
  // or a container's cpuset gains nothing from more threads.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace regprune::check
