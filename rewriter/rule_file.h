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

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "expconf.h"
#include "result.h"

namespace regprune {

/// Decodes the bytes of a rule file into its rules.
Result<Expconf> DecodeExpconf(std::string_view yaml);

/// How many nodes decoding may visit through aliases and "<<" merges before
/// it gives up with "yaml: document contains excessive aliasing". Visits that
/// need no alias or merge are free, so a file without them is never refused;
/// the limit stops documents whose aliases multiply a small text into a huge
/// one (e.g. many aliases of a rule whose removal list is itself long).
inline constexpr std::size_t kMaxAliasedNodeVisits = 1'000'000;

/// How many bytes of scalar text decoding may copy through aliases and merges
/// before it gives up the same way: a few aliases of one very long scalar
/// would otherwise stay under the visit limit yet fill the memory.
inline constexpr std::size_t kMaxAliasedTextBytes = std::size_t{64} << 20;

/// Writes `expconf` as a rule file that DecodeExpconf reads back to an equal
/// value. Every string is written double-quoted with escapes, so any valid
/// UTF-8 text survives; bytes that are not valid UTF-8 cannot be said in YAML
/// and come back as the characters U+0080..U+00FF of the same values.
std::string EncodeExpconf(const Expconf& expconf);

}  // namespace regprune
