// The records a rule file decodes into.
#pragma once

#include <string>
#include <vector>

namespace regprune {

/// One rule: a selecting expression and the removal expressions applied inside
/// each span it selects, in order.
struct Match {
  std::string Expstr;
  std::vector<std::string> GroupRemove;

  bool operator==(const Match&) const = default;
};

/// A whole rule file: its rules in file order.
struct Expconf {
  std::vector<regprune::Match> Match;

  bool operator==(const Expconf&) const = default;
};

}  // namespace regprune
