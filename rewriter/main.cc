// regprune INPUT OUTPUT [RULES]: rewrites INPUT into OUTPUT by the rules of a
// rule file. The run itself is RunRegprune (driver.h); this only connects it
// to the process's arguments, environment, file system and standard streams.
#include <unistd.h>

#include "driver.h"
#include "real_file_system.h"

int main(int argc, char** argv) {
  files::RealFileSystem files;
  common::DescriptorSink output(STDOUT_FILENO), error(STDERR_FILENO);
  return regprune::RunRegprune(common::ArgumentsOf(argc, argv),
                               common::ProcessEnvironment, files, {output, error});
}
