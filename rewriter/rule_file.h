// Reading a rule file.
//
// A rule file is YAML 1.1:
//
//   match:
//     - expstr: 'f\(([^)]*)\)'
//       group_remove: ['(,\s*\d+)']
//
// DecodeExpconf maps the first document onto Expconf; unknown keys are ignored,
// any scalar is accepted where a string is expected, null gives the empty value.
// On failure the error text is what follows "read json file error: " in the
// program's message: "yaml: line N: <reader's problem>" for syntax errors,
// "yaml: unmarshal errors:\n  line N: cannot unmarshal ..." for values of the
// wrong shape. No partial result is ever returned.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "expconf.h"
#include "result.h"

namespace regprune {

/// Decodes the bytes of a rule file into its rules.
Result<Expconf> DecodeExpconf(std::string_view yaml);

/// Reads the rule file at `path` and decodes it; file errors carry the
/// "open PATH: reason" text of ReadWholeFile.
Result<std::vector<Match>> ReadFromYamlFile(const std::string& path);

}  // namespace regprune
