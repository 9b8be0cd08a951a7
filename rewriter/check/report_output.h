// Where a report goes: a sink written in large pieces, every write checked,
// the first failure kept.
#pragma once

#include <cstddef>
#include <string>

#include "program_streams.h"

namespace regprune::check {

class ReportOutput {
 public:
  explicit ReportOutput(common::OutputSink& sink) : sink_(sink) {}

  /// Writes all of `text` and empties it; after a failure, only empties it.
  void Write(std::string& text);
  /// Writes `text` when it has grown past a piece's size.
  void Drain(std::string& text) {
    if (text.size() >= kPiece) Write(text);
  }

  bool failed() const { return error_ != 0; }
  /// The errno value of the first failure, 0 while none failed.
  int error_number() const { return error_; }

 private:
  static constexpr std::size_t kPiece = 1 << 16;
  common::OutputSink& sink_;
  int error_ = 0;
};

}  // namespace regprune::check
