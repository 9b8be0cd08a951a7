// Compiling the rule files' regular expressions.
//
// Expressions use the engine's Perl-like syntax, read as UTF-8, with
// leftmost-first matching; "." does not match a newline unless (?s) is set.
#pragma once

#include <re2/re2.h>

#include <memory>
#include <string>
#include <string_view>

#include "result.h"

namespace regprune {

/// Compiles `expression`; on failure the error text is the whole message line,
/// "regexp: Compile(<quoted expression>): <reason>".
Result<std::unique_ptr<re2::RE2>> CompileExpression(std::string_view expression);

/// `expression` quoted for a message: between backquotes when it holds no
/// backquote, no control character but tab, no 0x7F, no invalid UTF-8 and no
/// U+FEFF; otherwise double-quoted with escapes.
std::string QuoteExpression(std::string_view expression);

}  // namespace regprune
