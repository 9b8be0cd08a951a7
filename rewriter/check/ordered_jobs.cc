#include "ordered_jobs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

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

unsigned JobsTheAddressSpaceAllows() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1u << 16;
  // The first field of statm: the pages of address space the process holds.
  unsigned long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  struct rlimit stack;
  const rlim_t stack_size = ::getrlimit(RLIMIT_STACK, &stack) == 0 &&
                                    stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur > 0
                                ? stack.rlim_cur
                                : rlim_t{8} << 20;
  constexpr rlim_t kWorkPerJob = rlim_t{8} << 20;
  if (limit.rlim_cur <= used) return 1;
  const rlim_t per_job = stack_size + kWorkPerJob;
  return static_cast<unsigned>(
      std::clamp<rlim_t>((limit.rlim_cur - used) / 2 / per_job, 1, 1u << 16));
}

}  // namespace regprune::check
