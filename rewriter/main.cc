// regprune INPUT OUTPUT [RULES]: rewrites INPUT into OUTPUT by the rules of a
// rule file. The run itself is RunRegprune (driver.h); this only connects it
// to the process's arguments, environment, file system and standard streams.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driver.h"
#include "real_file_system.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  regprune::RealFileSystem files;
  std::string standard_output;
  std::string standard_error;
  const int status = regprune::RunRegprune(arguments, regprune::ProcessEnvironment, files,
                                           standard_output, standard_error);
  std::fwrite(standard_output.data(), 1, standard_output.size(), stdout);
  std::fwrite(standard_error.data(), 1, standard_error.size(), stderr);
  return status;
}
