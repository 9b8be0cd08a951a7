// One run of regprune-check, from its arguments to its exit status.
//
//   RealFileSystem files;
//   GitProgram git;
//   DescriptorSink out(STDOUT_FILENO), err(STDERR_FILENO);
//   PagerProcess pager;
//   int status =
//       RunRegpruneCheck(arguments, ProcessEnvironment, files, {out, err}, &git, &pager);
//
// The rule file, the list of --files0-from, the directories walked and the
// files checked are read, and with --write the files replaced, through
// `files`; only "-", standard input, is read directly. The report is written to
// the streams as the run goes, so a long run shows its findings early;
// whether a stream is a terminal decides the progress line and the colours
// of --diff.
#pragma once

#include "diff_pager.h"
#include "environment_lookup.h"
#include "file_system.h"
#include "git_files.h"
#include "program_streams.h"

namespace regprune::check {

inline constexpr int kExitClean = 0;
inline constexpr int kExitFindings = 1;
inline constexpr int kExitUsage = 2;

/// Runs regprune-check with `arguments` (those after the program's name).
/// Directories are walked for the files `git` says git would take; without
/// it, as with --no-ignore, for every file. On a terminal, --diff goes
/// through the pager `pager` starts; without one it is never paged. Returns
/// the exit status (see CheckHelp()).
int RunRegpruneCheck(common::ProgramArguments arguments,
                     const common::EnvironmentLookup& environment, files::FileSystem& files,
                     common::Streams streams, files::GitFiles* git = nullptr,
                     DiffPager* pager = nullptr);

}  // namespace regprune::check
