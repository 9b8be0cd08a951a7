#include "progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "file_errors.h"

namespace regprune::check {
namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(100);

}  // namespace

Progress::Progress(int fd) : fd_(fd), terminal_(::isatty(fd) == 1), start_(Clock::now()) {}

void Progress::Update(std::size_t done, std::size_t total) {
  if (!terminal_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < kQuietStart || (shown_ && now - drawn_ < kRedraw)) return;
  drawn_ = now;
  shown_ = true;
  const std::string line =
      "\rregprune-check: " + std::to_string(done) + " of " + std::to_string(total) + " files\033[K";
  (void)WriteAll(fd_, line);
}

void Progress::Erase() {
  if (!shown_) return;
  shown_ = false;
  (void)WriteAll(fd_, "\r\033[K");
}

bool Progress::SharesTerminalWith(int fd) const {
  if (!terminal_ || ::isatty(fd) != 1) return false;
  struct stat ours, theirs;
  return ::fstat(fd_, &ours) == 0 && ::fstat(fd, &theirs) == 0 && ours.st_rdev == theirs.st_rdev;
}

}  // namespace regprune::check
