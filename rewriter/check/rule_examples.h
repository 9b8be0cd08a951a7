// Examples a rule carries: what a text must become under that rule alone.
//
//   match:
//     - expstr: '<<<[^>]*>>>'
//       group_remove: ['<<<[^,]*,[^,>]*(,\s*0\s*)>>>']
//       examples:
//         - before: 'k<<<g, b, 0>>>(x);'
//           after: 'k<<<g, b>>>(x);'
//         - before: 'k<<<g, b, SHMEM>>>(x);'   # no "after": stays as it is
//
// regprune passes over "examples" as over any key it does not know, so what
// it does is the same with them or without.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiled_rules.h"
#include "diagnostic.h"
#include "yaml_node_tree.h"

namespace regprune::check {

/// The keys a rule's mapping may hold beyond regprune's.
inline constexpr std::string_view kExamplesKey = "examples";

struct RuleExample {
  std::size_t rule = 0;  ///< from 0
  SourcePosition at;     ///< of the example's mapping
  std::string before;
  /// What `before` must become; nothing when it must stay as it is.
  std::optional<std::string> after;
};

struct ExampleTally {
  std::size_t passed = 0;
  std::size_t failed = 0;
  bool operator==(const ExampleTally&) const = default;
};

/// The examples of the rules of a rule file, composed into `document`, that
/// decodes into `rule_count` rules; an example of the wrong shape, or an
/// unknown key in one, is a diagnostic in `problems` instead.
std::vector<RuleExample> FindRuleExamples(const YamlDocument& document, std::size_t rule_count,
                                          std::vector<Diagnostic>& problems);

/// Runs each example through its rule alone of `rules`, the set the run
/// checks files with, as regprune would run a rule file of that rule only:
/// an error at the example for each that fails. One tally per rule.
std::vector<ExampleTally> RunRuleExamples(const std::vector<RuleExample>& examples,
                                          const CompiledRules& rules,
                                          std::vector<Diagnostic>& failures);

}  // namespace regprune::check
