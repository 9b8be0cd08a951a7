// Group-removal rewriting: the heart of regprune.
//
// For each rule in order, and for each of its removal expressions in order, a
// selection pass runs over the current text: the selecting expression finds
// successive non-overlapping spans, and inside each span every capturing group
// of every match of the removal expression is cut out. Everything outside the
// cut groups is copied unchanged.
//
//   Result<std::string> out = HandleExpconf(text, rules);
//
// Cost: one scan of the text and one copy of it per removal expression per
// rule; each removal expression is compiled once per pass, when the first span
// needs it, and never for a pass that selects nothing.
#pragma once

#include <re2/re2.h>

#include <string>
#include <string_view>
#include <vector>

#include "expconf.h"
#include "result.h"

namespace regprune {

/// The text after every rule; or, when an expression does not compile, the
/// error whose text is the whole "regexp: Compile(...)" message.
Result<std::string> HandleExpconf(std::string_view text, const std::vector<Match>& rules);

/// `span` without the bytes matched by the capturing groups of `removal`.
std::string removeGroupBytes(std::string_view span, const re2::RE2& removal);

}  // namespace regprune
