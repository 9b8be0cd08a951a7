// regprune-check [OPTION...] [RULES [PATH...]]: shows what regprune would
// find wrong in a rule file and, given files or trees, what it would cut from
// each; with --diff, the change as a diff, and with --write, the change made.
// The run itself is RunRegpruneCheck (run_check.h); this only connects it to
// the process's arguments, environment, file system, git and standard
// streams.
#include <unistd.h>

#include "git_program.h"
#include "pager_process.h"
#include "real_file_system.h"
#include "run_check.h"

int main(int argc, char** argv) {
  // A FIFO named with no writer must not hold a check for good.
  files::RealFileSystem files(files::FifoReading::kNoWaiting);
  files::GitProgram git;
  regprune::check::PagerProcess pager;
  common::DescriptorSink output(STDOUT_FILENO), error(STDERR_FILENO);
  return regprune::check::RunRegpruneCheck(common::ArgumentsOf(argc, argv),
                                           common::ProcessEnvironment, files, {output, error},
                                           &git, &pager);
}
