// How a replaced argument reads to a user: by the parameter's name in CUDA's
// declarations and the value's name in its enum, where it has one.
//
//   DescribeReplacement("cudaMemcpyFromSymbol", {5, 2})
//       == "kind = cudaMemcpyDeviceToHost (2)"
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "entry_table.h"

namespace portico::check {

/// The parameter a REPLACE row overwrites, and what its value means.
struct ReplacedArgument {
  std::string_view parameter;   // "kind"
  std::string_view value_name;  // "cudaMemcpyDeviceToHost", or empty
};

/// What is known of the replaced argument of entry, if anything.
std::optional<ReplacedArgument> FindReplacedArgument(std::string_view entry,
                                                     const Replacement& replacement);

/// "kind = cudaMemcpyDeviceToHost (2)", "stream = 0 (the null stream)", or
/// "argument 5 = 2" for an argument without a description.
std::string DescribeReplacement(std::string_view entry, const Replacement& replacement);

}  // namespace portico::check
