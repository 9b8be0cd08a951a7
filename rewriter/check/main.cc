// regprune-check [OPTION...] [RULES [PATH...]]: shows what regprune would
// find wrong in a rule file and, given files or trees, what it would cut from
// each; with --diff, the change as a diff, and with --write, the change made.
// The run itself is RunRegpruneCheck (run_check.h); this only connects it to
// the process's arguments, environment, file system, git and standard
// streams.
#include <unistd.h>

#include <span>

#include "git_program.h"
#include "real_file_system.h"
#include "run_check.h"

int main(int argc, char** argv) {
  regprune::RealFileSystem files;
  regprune::check::GitProgram git;
  return regprune::check::RunRegpruneCheck(std::span<const char* const>(argv + 1, argc - 1),
                                           regprune::ProcessEnvironment, files,
                                           {STDOUT_FILENO, STDERR_FILENO}, &git);
}
