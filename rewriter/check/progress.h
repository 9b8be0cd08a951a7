// Progress of a long run on a terminal: "regprune-check: 120 of 2000 files",
// shown once the run has taken a second, redrawn now and then, erased at the
// end and before anything else is written to the same terminal.
#pragma once

#include <chrono>
#include <cstddef>

namespace regprune::check {

class Progress {
 public:
  /// Draws on `fd` only when it is a terminal.
  explicit Progress(int fd);
  ~Progress() { Erase(); }

  void Update(std::size_t done, std::size_t total);
  /// Takes the line away; the next Update draws it again.
  void Erase();
  /// Whether `fd` is the terminal progress is drawn on.
  bool SharesTerminalWith(int fd) const;

 private:
  using Clock = std::chrono::steady_clock;
  int fd_;
  bool terminal_;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point drawn_;
};

}  // namespace regprune::check
