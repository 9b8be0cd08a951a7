// Decoding a rule file.
//
// A rule file is YAML 1.1:
//
//   match:
//     - expstr: 'f\(([^)]*)\)'
//       group_remove: ['(,\s*\d+)']
//
// DecodeExpconf maps the first document onto Expconf; unknown keys are ignored,
// any scalar is accepted where a string is expected, null gives the empty value.
// A tool that reads more of the file than the rules (regprune-check's
// examples) composes it once and hands the one document to every reading.
// On failure the error text is what follows "read json file error: " in the
// program's message: "yaml: line N: <reader's problem>" for syntax errors,
// "yaml: unmarshal errors:\n  line N: cannot unmarshal ..." for values of the
// wrong shape. No partial result is ever returned.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expconf.h"
#include "result.h"
#include "yaml_node_tree.h"

namespace regprune {

/// Where a node of the rule file starts: 1-based line and column (in
/// characters); 0 for what the file does not hold.
struct SourcePosition {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool operator==(const SourcePosition&) const = default;
};

/// Where `node` starts.
SourcePosition PositionOf(const YamlNode& node);

/// The keys of a rule's mapping that decoding reads.
inline constexpr std::string_view kMatchKeys[] = {"expstr", "group_remove"};

/// Where the parts of one decoded rule stand in the file.
struct MatchPositions {
  SourcePosition rule;
  SourcePosition expstr;
  std::vector<SourcePosition> group_remove;
};

/// A mapping key that decoding passed over.
struct IgnoredKey {
  std::string key;
  SourcePosition at;
  /// The keys that would have been read there.
  std::vector<std::string_view> known;
};

/// A value of the wrong shape: its line and what is wrong with it
/// ("cannot unmarshal !!seq into string").
struct ShapeError {
  std::uint32_t line;
  std::string problem;
};

/// One shape error as the error's text lists it: "line N: cannot unmarshal ...".
std::string ShapeErrorText(const ShapeError& error);

/// The error's text for these shape errors: "yaml: unmarshal errors:", then
/// each on a line of its own, indented by two spaces.
std::string ShapeErrorsMessage(std::span<const ShapeError> errors);

/// What a tool that shows a rule file needs beyond the rules themselves.
struct RuleFileDetails {
  std::vector<MatchPositions> rules;  // one per decoded rule
  std::vector<IgnoredKey> ignored_keys;
  /// When decoding fails with values of the wrong shape: each problem the
  /// error's text lists. A quoted value may hold a line break, so the text
  /// alone cannot be split.
  std::vector<ShapeError> shape_errors;
};

/// Decodes the bytes of a rule file into its rules. `details`, when given,
/// is filled in too (on failure only `shape_errors`); what is decoded does
/// not depend on it.
Result<Expconf> DecodeExpconf(std::string_view yaml, RuleFileDetails* details = nullptr);

/// The same for a rule file already composed (by ComposeFirstDocument):
/// the one decoding both forms share.
Result<Expconf> DecodeExpconf(const YamlDocument& document, RuleFileDetails* details = nullptr);

}  // namespace regprune
