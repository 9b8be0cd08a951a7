// One run of regprune, from its arguments to its exit status.
//
//   RealFileSystem files;
//   std::string out, err;
//   int status = RunRegprune(arguments, lookup, files, out, err);
//
// The steps run in a fixed order, which decides the failure a user sees
// first: read the input, choose and read the rule file, rewrite, write the
// output. A file or rule-file failure is one line on `out` ("read file
// error: ...", "read json file error: ...", "write file error: ...") with
// status 0; an expression that does not compile is a line on `err` with
// status 2; memory exhausted after the input was read, a line on `err` with
// status 1. The output is only touched by the last step.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "environment_lookup.h"
#include "file_system.h"

namespace regprune {

inline constexpr int kExitOk = 0;
inline constexpr int kExitOutOfMemory = 1;
inline constexpr int kExitFatal = 2;

/// Runs regprune with `arguments` (those after the program's name), the
/// environment `environment` and the file system `files`, appending its
/// messages to `standard_output` and `standard_error`. Returns the exit
/// status.
int RunRegprune(std::span<const std::string_view> arguments, const EnvironmentLookup& environment,
                FileSystem& files, std::string& standard_output, std::string& standard_error);

}  // namespace regprune
