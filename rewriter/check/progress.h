// Progress of a long run on a terminal: "regprune-check: 120 of 2000 files",
// shown once the run has taken a second, redrawn now and then, erased at the
// end and before anything else is written to the same terminal.
#pragma once

#include <chrono>
#include <cstddef>

#include "program_streams.h"

namespace regprune::check {

class Progress {
 public:
  /// Draws on `sink` only when it is a terminal.
  explicit Progress(common::OutputSink& sink);
  ~Progress() { Erase(); }

  void Update(std::size_t done, std::size_t total);
  /// Takes the line away; the next Update draws it again.
  void Erase();
  /// Whether `sink` is the terminal progress is drawn on.
  bool SharesTerminalWith(const common::OutputSink& sink) const;

 private:
  using Clock = std::chrono::steady_clock;
  common::OutputSink& sink_;
  bool terminal_;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point drawn_;
};

}  // namespace regprune::check
