/*
 * Reads a variable from the process environment with getenv, copying the name so that it ends in a
 * null byte.
 */
#include "environment_lookup.h"

#include <cstdlib>
#include <string>

namespace common {

std::optional<std::string_view> ProcessEnvironment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

}  // namespace common
