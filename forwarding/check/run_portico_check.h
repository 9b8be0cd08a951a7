// One run of portico-check, from its arguments to its exit status.
//
//   DescriptorSink out(STDOUT_FILENO), err(STDERR_FILENO);
//   int status = RunPorticoCheck(arguments, lookup, RealCheckSystem(), {out, err});
//
// The report goes to `standard_output` once every file is read; why a file
// or library could not be used goes to `standard_error` as it is found.
// Status 0: every import is served; 1: some are not, or a file did not fit
// in memory; 2: a usage error, an unreadable file or a failed write.
#pragma once

#include "environment_lookup.h"
#include "file_access.h"
#include "program_streams.h"

namespace portico::check {

using common::EnvironmentLookup;

/// Runs portico-check with `arguments` (those after the program's name), the
/// environment `environment` (LD_LIBRARY_PATH) and the machine `system`.
int RunPorticoCheck(common::ProgramArguments arguments,
                    const EnvironmentLookup& environment, const CheckSystem& system,
                    common::Streams streams);

}  // namespace portico::check
