// A file's change as git's unified diff, from the file and the cuts that
// make the new one.
//
//   AppendUnifiedDiff(out, "src/a.cu", original, check.cuts, /*color=*/false);
//
// The form is that of `git diff`: a "diff --git a/PATH b/PATH" header, an
// "index OLD..NEW" line of the two versions' abbreviated blob ids, "---" and
// "+++" lines, hunks with 3 lines of context, "\ No newline at end of
// file" after a last line without one; a path that holds a quote, a
// backslash, a control character or a non-ASCII byte is quoted as git quotes
// it, and "." components are left out ("./src/a.cu" is "src/a.cu"). `git
// apply` and `patch -p1` run where PATH is valid make the new file. A file
// holding a NUL byte gets git's "Binary files ... differ" line instead.
// The changed lines are found from the cuts alone, with no search for a
// shortest diff: a line that holds a cut (or whose line feed is cut, which
// joins the next line to it) is changed, less any that come out as they were.
#pragma once

#include <string>
#include <string_view>

#include "cut_list.h"

namespace regprune::check {

/// Appends the diff of `original` against `original` without `cuts` (which
/// must not be empty); with `color`, in git's default colours. `executable`
/// gives the mode a binary change names (100755, else 100644).
void AppendUnifiedDiff(std::string& out, std::string_view path, std::string_view original,
                       const CutList& cuts, bool color, bool executable = false);

}  // namespace regprune::check
