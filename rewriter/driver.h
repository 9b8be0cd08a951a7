// One run of regprune, from its arguments to its exit status.
//
//   RealFileSystem files;
//   DescriptorSink out(STDOUT_FILENO), err(STDERR_FILENO);
//   int status = RunRegprune(arguments, lookup, files, {out, err});
//
// The steps run in a fixed order, which decides the failure a user sees
// first: read the input, choose and read the rule file, rewrite, write the
// output. A file or rule-file failure is one line on `out` ("read file
// error: ...", "read json file error: ...", "write file error: ...") with
// status 0; an expression that does not compile is a line on `err` with
// status 2; memory exhausted after the input was read, a line on `err` with
// status 1. The output is only touched by the last step.
#pragma once

#include "environment_lookup.h"
#include "file_system.h"
#include "program_streams.h"

namespace regprune {

using common::ProgramArguments;
using common::Streams;

inline constexpr int kExitOk = 0;
inline constexpr int kExitOutOfMemory = 1;
inline constexpr int kExitFatal = 2;

/// Runs regprune with `arguments` (those after the program's name), the
/// environment `environment` and the file system `files`, writing its
/// messages to `streams`. Returns the exit status.
int RunRegprune(ProgramArguments arguments, const common::EnvironmentLookup& environment,
                files::FileSystem& files, Streams streams);

}  // namespace regprune
