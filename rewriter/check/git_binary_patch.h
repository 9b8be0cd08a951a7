// A change of a file git takes for binary, in the form git diff --binary
// writes and git apply reads:
//
//   GIT binary patch
//   literal NEW_SIZE
//   <the new file, deflated, in lines of base85>
//   (empty line)
//   literal OLD_SIZE
//   <the old file, the same way>
//   (empty line)
//
// git apply wants the header's index line with both blob ids in full.
#pragma once

#include <string>
#include <string_view>

namespace regprune::check {

/// Appends the patch that turns `old_bytes` into `new_bytes` (and back).
/// Throws std::bad_alloc where zlib runs out of memory.
void AppendGitBinaryPatch(std::string& out, std::string_view old_bytes, std::string_view new_bytes);

/// git's base85 of `bytes` (at most 52) as one patch line: a letter for the
/// length (A-Z for 1-26, a-z for 27-52), then five digits per four bytes.
std::string GitBase85Line(std::string_view bytes);

}  // namespace regprune::check
