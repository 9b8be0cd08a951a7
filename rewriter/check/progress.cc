/*
 * Draws a one-line counter on a terminal sink, redrawn in place with a carriage return and an
 * erase to the end of the line. Update draws nothing in the first second and then at most every
 * 100 ms; Erase clears the line so other output can follow.
 */
#include "progress.h"

#include <string>

namespace regprune::check {
namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(100);

}  // namespace

Progress::Progress(common::OutputSink& sink)
    : sink_(sink), terminal_(sink.Terminal().has_value()), start_(Clock::now()) {}

void Progress::Update(std::size_t done, std::size_t total) {
  if (!terminal_) return;
  const Clock::time_point now = Clock::now();
  // Example: a call at 0.4 s draws nothing, one at 1.2 s draws, and calls are then skipped until
  // 1.3 s.
  if (now - start_ < kQuietStart || (shown_ && now - drawn_ < kRedraw)) return;
  drawn_ = now;
  shown_ = true;
  const std::string line =
      "\rregprune-check: " + std::to_string(done) + " of " + std::to_string(total) + " files\033[K";
  (void)sink_.Write(line);
}

void Progress::Erase() {
  if (!shown_) return;
  shown_ = false;
  (void)sink_.Write("\r\033[K");
}

bool Progress::SharesTerminalWith(const common::OutputSink& sink) const {
  return terminal_ && common::SameTerminal(sink_, sink);
}

}  // namespace regprune::check
