#include "replaced_argument.h"

#include <cstdint>

namespace portico::check {
namespace {

// The replaced arguments of the REPLACE rows, as cuda_runtime_api.h and
// driver_types.h declare them. A test checks that every REPLACE row has one.
struct ArgumentRow {
  std::string_view entry;
  int argument;
  std::string_view parameter;
  uint64_t value;
  std::string_view value_name;
};

constexpr ArgumentRow kArguments[] = {
    // enum cudaMemcpyKind kind
    {"cudaMemcpyFromSymbol", 5, "kind", 0, "cudaMemcpyHostToHost"},
    {"cudaMemcpyFromSymbol", 5, "kind", 1, "cudaMemcpyHostToDevice"},
    {"cudaMemcpyFromSymbol", 5, "kind", 2, "cudaMemcpyDeviceToHost"},
    {"cudaMemcpyFromSymbol", 5, "kind", 3, "cudaMemcpyDeviceToDevice"},
    {"cudaMemcpyFromSymbol", 5, "kind", 4, "cudaMemcpyDefault"},
    // cudaStream_t stream
    {"cudaMemcpy2DAsync", 8, "stream", 0, "the null stream"},
};

}  // namespace

std::optional<ReplacedArgument> FindReplacedArgument(std::string_view entry,
                                                     const Replacement& replacement) {
  std::optional<ReplacedArgument> found;
  for (const ArgumentRow& row : kArguments) {
    if (row.entry != entry || row.argument != replacement.argument) continue;
    if (row.value == replacement.value) return ReplacedArgument{row.parameter, row.value_name};
    found = ReplacedArgument{row.parameter, ""};
  }
  return found;
}

std::string DescribeReplacement(std::string_view entry, const Replacement& replacement) {
  const std::string value = std::to_string(replacement.value);
  const std::optional<ReplacedArgument> argument = FindReplacedArgument(entry, replacement);
  if (!argument) return "argument " + std::to_string(replacement.argument) + " = " + value;
  const std::string parameter(argument->parameter);
  if (argument->value_name.empty()) return parameter + " = " + value;
  // An enum value reads by its name; a value without a name of its own
  // ("the null stream") by its number.
  if (argument->value_name.find(' ') != std::string_view::npos) {
    return parameter + " = " + value + " (" + std::string(argument->value_name) + ")";
  }
  return parameter + " = " + std::string(argument->value_name) + " (" + value + ")";
}

}  // namespace portico::check
