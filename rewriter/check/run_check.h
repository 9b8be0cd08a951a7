// One run of regprune-check, from its arguments to its exit status.
//
//   RealFileSystem files;
//   GitProgram git;
//   int status = RunRegpruneCheck(arguments, ProcessEnvironment, files,
//                                 {STDOUT_FILENO, STDERR_FILENO}, &git);
//
// The rule file, the list of --files0-from, the directories walked and the
// files checked are read, and with --write the files replaced, through
// `files`; only "-", standard input, is read directly. The report is written to
// the streams as the run goes, so a long run shows its findings early; they
// are descriptors because whether one is a terminal decides the progress
// line and the colours of --diff.
#pragma once

#include <span>

#include "environment_lookup.h"
#include "file_system.h"
#include "git_files.h"

namespace regprune::check {

inline constexpr int kExitClean = 0;
inline constexpr int kExitFindings = 1;
inline constexpr int kExitUsage = 2;

/// Where a run writes: descriptors of its standard output and error.
struct CheckStreams {
  int output;
  int error;
};

/// Runs regprune-check with `arguments` (those after the program's name).
/// Directories are walked for the files `git` says git would take; without
/// it, as with --no-ignore, for every file. Returns the exit status (see
/// CheckHelp()).
int RunRegpruneCheck(std::span<const char* const> arguments, const EnvironmentLookup& environment,
                     FileSystem& files, CheckStreams streams, GitFiles* git = nullptr);

}  // namespace regprune::check
