// One run of portico-check, from its arguments to its exit status.
//
//   DescriptorSink out(STDOUT_FILENO), err(STDERR_FILENO);
//   int status = RunPorticoCheck(arguments, lookup, RealCheckSystem(), {out, err});
//
// The report goes to `standard_output` once every file is read; why a file
// or library could not be used goes to `standard_error` as it is found.
// The exit statuses are those of exit_status.h: kExitServed when every
// import is served; kExitNotServed when some are not, or a file did not fit
// in memory; kExitCannotCheck for a usage error, an unreadable or corrupt
// file, or a failed write.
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
