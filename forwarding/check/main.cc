// portico-check: tells, before an application runs, what libportico.so will
// do with each CUDA name the application and its libraries import.
#include <unistd.h>

#include "allocation_reserve.h"
#include "file_access.h"
#include "run_portico_check.h"

int main(int argc, char** argv) {
  regprune_portico::InstallAllocationReserve("portico-check");
  regprune_portico::DescriptorSink output(STDOUT_FILENO), error(STDERR_FILENO);
  return portico_check::RunPorticoCheck(regprune_portico::ArgumentsOf(argc, argv),
                                        regprune_portico::ProcessEnvironment,
                                        portico_check::RealCheckSystem(), {output, error});
}
