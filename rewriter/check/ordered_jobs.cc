#include "ordered_jobs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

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

unsigned JobsTheOpenFileLimitAllows() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1u << 16;
  // The lowest descriptor free tells how many the process holds (standard
  // streams, the rule file's, a pipe from git), with some to spare for git
  // and the report's streams.
  const int lowest_free = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (lowest_free >= 0) ::close(lowest_free);
  constexpr rlim_t kHeldPerJob = 3;
  constexpr rlim_t kSpare = 6;
  const rlim_t held = static_cast<rlim_t>(std::max(lowest_free, 3)) + kSpare;
  if (limit.rlim_cur <= held + kHeldPerJob) return 1;
  return static_cast<unsigned>(std::min<rlim_t>((limit.rlim_cur - held) / kHeldPerJob, 1u << 16));
}

}  // namespace regprune::check
