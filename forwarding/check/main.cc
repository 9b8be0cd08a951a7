// portico-check: tells, before an application runs, what libportico.so will
// do with each CUDA name the application and its libraries import.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "allocation_reserve.h"
#include "file_access.h"
#include "run_portico_check.h"

int main(int argc, char** argv) {
  using namespace portico_check;
  std::set_new_handler(OnAllocationFailure);
  AcquireAllocationReserve();
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return RunPorticoCheck(arguments, regprune_portico::ProcessEnvironment, RealCheckSystem(),
                           stdout, stderr);
  } catch (const std::bad_alloc&) {
    std::fputs("portico-check: cannot allocate memory\n", stderr);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "portico-check: %s\n", failure.what());
  }
  return 2;
}
