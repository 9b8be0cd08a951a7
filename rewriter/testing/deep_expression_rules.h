// Rules whose expressions nest far deeper than a C stack could follow level
// by level, yet the engine accepts: in the selecting expression, in a
// removal expression, and as stacked repetitions the engine squashes. Each
// turns "xaay\n" into "xy\n".
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace regprune {

/// (selecting expression, removal expression) pairs, nested `levels` deep.
inline std::vector<std::pair<std::string, std::string>> DeepExpressionRules(int levels) {
  auto repeated = [](const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  return {
      {repeated("(?:", levels) + "a" + repeated(")", levels), "(a)"},
      {"a+", repeated("(?:", levels) + "(a)" + repeated(")", levels)},
      {"a" + repeated("\\Q\\E*", levels), "(a)"},
  };
}

}  // namespace regprune
