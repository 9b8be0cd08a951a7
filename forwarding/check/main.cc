// portico-check: tells, before an application runs, what libportico.so will
// do with each CUDA name the application and its libraries import.
#include <unistd.h>

#include "allocation_reserve.h"
#include "file_access.h"
#include "run_portico_check.h"

int main(int argc, char** argv) {
  common::InstallAllocationReserve("portico-check");
  common::DescriptorSink output(STDOUT_FILENO), error(STDERR_FILENO);
  return portico::check::RunPorticoCheck(common::ArgumentsOf(argc, argv),
                                        common::ProcessEnvironment,
                                        portico::check::RealCheckSystem(), {output, error});
}
