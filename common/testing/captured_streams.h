// Streams a test runs a program's core with, and reads back.
//
//   CapturedStreams captured;
//   int status = RunSomething(arguments, ..., captured.streams());
//   EXPECT_EQ(captured.output.bytes, "...");
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "program_streams.h"

namespace common::testing {

/// A sink that keeps what is written to it; it may stand for a terminal, or
/// for a file that cannot be written.
class CapturedSink final : public OutputSink {
 public:
  int Write(std::string_view written) override {
    if (failure != 0) return failure;
    bytes.append(written);
    return 0;
  }
  std::optional<dev_t> Terminal() const override { return terminal; }

  std::string bytes;
  std::optional<dev_t> terminal;
  /// The errno every write fails with; 0 for none.
  int failure = 0;
};

struct CapturedStreams {
  CapturedSink output;
  CapturedSink error;
  Streams streams() { return {output, error}; }
};

}  // namespace common::testing
