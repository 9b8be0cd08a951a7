// portico-check: tells, before an application runs, what libportico.so will
// do with each CUDA name the application and its libraries import.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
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
    const auto environment = [](std::string_view name) -> std::optional<std::string_view> {
      const char* value = std::getenv(std::string(name).c_str());
      if (value == nullptr) return std::nullopt;
      return value;
    };
    return RunPorticoCheck(arguments, environment, RealCheckSystem(), stdout, stderr);
  } catch (const std::bad_alloc&) {
    std::fputs("portico-check: cannot allocate memory\n", stderr);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "portico-check: %s\n", failure.what());
  }
  return 2;
}
