// portico-check --source: the call sites of the source files named, or
// found in the directories named, with their verdicts.
//
//   SourceCheck check = CheckSources(paths, SourceFormat::kText, halyard_names, files, error);
//   write check.report; exit with check.status
//
// Directories are walked as regprune-check walks them, for the same
// suffixes. Why a path could not be read goes to `standard_error` as it is
// met.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "exit_status.h"
#include "file_system.h"
#include "git_files.h"
#include "program_streams.h"
#include "source_report.h"

namespace portico::check {

enum class SourceFormat { kText, kJson };

struct SourceCheck {
  std::string report;
  /// kExitServed: every call is served; kExitNotServed: some are not;
  /// kExitCannotCheck: a path could not be read.
  int status;
};

/// Scans every file (directories walked for what `git` takes from them) `paths` leads to, read
/// through `files`; halyard_names, when given, are the names the runtime library defines.
SourceCheck CheckSources(const std::vector<std::string>& paths, SourceFormat format,
                         const std::optional<std::set<std::string>>& halyard_names,
                         const SourceOptions& options, files::FileSystem& files,
                         common::OutputSink& standard_error, files::GitFiles* git = nullptr);

}  // namespace portico::check
