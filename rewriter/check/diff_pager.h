// Paging --diff on a terminal, as git diff pages: which pager, if any, and
// the seam a run starts it through, so that only main meets the process.
//
//   std::optional<std::string> command = PagerCommand(options, environment, streams.output);
//   common::OutputSink* paged = command ? pager->Start(*command) : nullptr;
//   ... write the diff to *paged ...
//   pager->Finish();
#pragma once

#include <optional>
#include <string>

#include "check_options.h"
#include "environment_lookup.h"
#include "program_streams.h"

namespace regprune::check {

/// Starts a pager and takes what it is to show.
class DiffPager {
 public:
  virtual ~DiffPager() = default;
  /// Starts `command`, as the shell runs it, with its standard input the
  /// sink returned; nothing when it cannot be started (the diff then goes to
  /// standard output itself). A pager that quits before the end takes the
  /// rest as read: the user has seen enough.
  virtual common::OutputSink* Start(const std::string& command) = 0;
  /// Ends the pager's input and waits for it to quit.
  virtual void Finish() = 0;
};

/// The pager --diff goes through: PAGER, or "less -FRX" where it is unset;
/// nothing without --diff, with --no-pager, where standard output is no
/// terminal, or where PAGER is empty or "cat".
std::optional<std::string> PagerCommand(const CheckOptions& options,
                                        const common::EnvironmentLookup& environment,
                                        const common::OutputSink& output);

}  // namespace regprune::check
