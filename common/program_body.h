// How a checker meets memory that runs out, or another failure, that its
// own steps do not answer: the run ends with one line on standard error,
// "PROGRAM: cannot allocate memory" (or the failure's text), and the status
// of a usage error. Steps that can go on without the memory (one file of
// many) catch std::bad_alloc themselves first.
//
//   return RunProgramBody("portico-check", streams.error, 2, [&] { return Run(...); });
#pragma once

#include <functional>
#include <string_view>

#include "program_streams.h"

namespace common {

int RunProgramBody(std::string_view program, OutputSink& error, int failure_status,
                   const std::function<int()>& body);

}  // namespace common
