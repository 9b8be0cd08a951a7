// Checking a rule file: what regprune would refuse in it, what it would
// silently pass over, and what is likely not what its author meant.
//
//   CheckedRuleFile checked = CheckRuleFile(bytes);
//   for (const Diagnostic& d : checked.diagnostics) ...
//   if (checked.rules) ... run them ...
//
// Errors: every decoding error, each with its line where the decoder names
// one; every expression that does not compile (all of them, with regprune's
// own message). Warnings: an ignored key (with the known key it likely
// misspells), a removal expression without a capturing group, a rule without
// removal expressions, a rule identical to an earlier one. Notes: a selecting
// expression that can match the empty string. The rules' examples (see
// rule_examples.h) are run, each failure an error at its example.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "compiled_rules.h"
#include "diagnostic.h"
#include "expconf.h"
#include "rule_examples.h"
#include "rule_file.h"

namespace regprune::check {

struct CheckedRuleFile {
  /// The rules as regprune decodes them; nothing when the file does not decode.
  std::optional<std::vector<Match>> rules;
  /// The rules compiled, once for the whole run: the examples ran with
  /// them, and the files are checked with them. Null when the file does
  /// not decode.
  std::shared_ptr<const CompiledRules> compiled;
  /// Where each rule stands, one per rule.
  std::vector<MatchPositions> positions;
  /// Ordered by place in the file; those without a line come first.
  std::vector<Diagnostic> diagnostics;
  /// One per rule: its examples that passed and failed.
  std::vector<ExampleTally> examples;
  /// Whether every selecting and removal expression compiles.
  bool compiles = true;
};

/// Checks the bytes of a rule file.
CheckedRuleFile CheckRuleFile(std::string_view yaml);

/// A note for a rule file at `path` that looks like C or C++ source rather
/// than rules (by its name, or by its text when it does not decode): the
/// arguments likely stand in the wrong order.
std::optional<Diagnostic> SourceInsteadOfRules(std::string_view path, std::string_view bytes,
                                               bool decodes);

}  // namespace regprune::check
