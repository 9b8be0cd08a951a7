// Compiling the rule files' regular expressions.
//
// Expressions use the engine's Perl-like syntax, read as UTF-8, with
// leftmost-first matching; "." does not match a newline unless (?s) is set.
#pragma once

#include <re2/re2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace regprune {

/// Compiles `expression`; on failure the error text is the whole message line,
/// "regexp: Compile(<quoted expression>): <reason>".
Result<std::unique_ptr<re2::RE2>> CompileExpression(std::string_view expression);

/// Whether `expression` compiles: Done, or the error CompileExpression
/// gives. Most expressions are only parsed, by the engine's own parser, since
/// parsing is where the engine refuses all but one kind of expression; that
/// one, a program too large for the engine's memory, is ruled out by the
/// expression's shape where it can be (see SurelyFitsTheEngine), and by a
/// whole compile elsewhere. About a sixth of a compile's cost where the shape
/// rules it out.
Result<Done> CheckExpression(std::string_view expression);

/// Why an expression holding "\\C" is refused (see RefusedConstruct).
inline constexpr std::string_view kAnyByteRefusal = "invalid escape sequence: \\C";

/// The reason an expression the engine accepts is still refused, in the
/// engine's own style: "\C" (any single byte) could cut a character in two
/// and so turn a valid text invalid, while the rest of the language treats
/// text as characters.
std::optional<std::string> RefusedConstruct(std::string_view expression);

/// "regexp: Compile(<quoted expression>): <reason>".
std::string CompileErrorText(std::string_view expression, std::string_view reason);

/// `expression` quoted for a message: between backquotes when it holds no
/// backquote, no control character but tab, no 0x7F, no invalid UTF-8 and no
/// U+FEFF; otherwise double-quoted with escapes.
std::string QuoteExpression(std::string_view expression);

}  // namespace regprune
