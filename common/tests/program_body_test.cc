/*
 * Checks that RunProgramBody passes on the status of a body that returns normally, and turns a
 * thrown exception into one line on the error sink plus the given failure status.
 */
#include "program_body.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "testing/captured_streams.h"

namespace common {
namespace {

TEST(RunProgramBody, EndsARunThatFailsWithOneLineAndTheFailureStatus) {
  testing::CapturedSink error;
  EXPECT_EQ(RunProgramBody("prog", error, 2, [] { return 1; }), 1);
  // A plain failing return writes nothing to the sink.
  EXPECT_EQ(error.bytes, "");
  EXPECT_EQ(RunProgramBody("prog", error, 2, []() -> int { throw std::bad_alloc(); }), 2);
  EXPECT_EQ(RunProgramBody("prog", error, 3, []() -> int { throw std::runtime_error("no"); }), 3);
  EXPECT_EQ(error.bytes, "prog: cannot allocate memory\nprog: no\n");
}

}  // namespace
}  // namespace common
