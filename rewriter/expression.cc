#include "expression.h"

#include <re2/set.h>

#include <optional>

#include "expression_syntax.h"
#include "text_escaping.h"
#include "utf8.h"

namespace regprune {
namespace {

using common::AppendEscaped;
using common::AppendNamedEscape;
using common::AppendNumberedEscape;
using common::TextCharacter;

bool CanBackquote(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    std::optional<common::Utf8Char> c = common::DecodeUtf8(text, pos);
    if (!c) return false;
    char32_t rune = c->code;
    if (rune == '`' || rune == 0x7F || rune == 0xFEFF || (rune < ' ' && rune != '\t')) return false;
    pos += c->length;
  }
  return true;
}

std::string DoubleQuote(std::string_view text) {
  // Letters, marks, numbers, punctuation and symbols print as they are; other
  // characters beyond ASCII (spaces, format characters, unassigned) are
  // escaped. The class is large, so it is compiled only for text that needs it.
  std::optional<re2::RE2> printable;
  auto prints = [&printable](std::string_view character) {
    if (!printable) printable.emplace(R"([\pL\pM\pN\pP\pS])", re2::RE2::Quiet);
    return re2::RE2::FullMatch(character, *printable);
  };
  std::string quoted = "\"";
  AppendEscaped(quoted, text, [&prints](std::string& out, const TextCharacter& c) {
    const auto byte = static_cast<unsigned char>(c.bytes[0]);
    if (!c.code) {
      AppendNumberedEscape(out, "\\x%02x", byte);
    } else if (*c.code < 0x80) {
      if (AppendNamedEscape(out, byte)) return true;
      if (byte >= ' ' && byte != 0x7F) return false;
      AppendNumberedEscape(out, "\\x%02x", byte);
    } else if (prints(c.bytes)) {
      return false;
    } else {
      AppendNumberedEscape(out, *c.code < 0x10000 ? "\\u%04x" : "\\U%08x", *c.code);
    }
    return true;
  });
  quoted += '"';
  return quoted;
}

// Whether the engine's compile of `expression`, which its parser accepts,
// surely fits its memory budget (the default 8 MiB: about 87,000
// instructions). Where the expression is ASCII and holds no counted
// repetition and no Unicode class (no '{' and no \p or \P at all, which
// also rules out \x{...}), no byte of its text gives more than a few
// instructions: the dearest are a dot or a negated class (the byte ranges of
// every character beyond ASCII, about 8 instructions a byte of text), and a
// letter under (?i) with its case partners; a class of many ASCII ranges
// takes a byte of text or more per range. So a text of this many bytes
// stays below a fifth of the budget.
// (ExpressionCheck.DearestShapesFitFarBelowTheBudget compiles them.)
constexpr size_t kLongestSurelyFitting = 1024;

bool SurelyFitsTheEngine(std::string_view expression) {
  if (expression.size() > kLongestSurelyFitting) return false;
  for (size_t at = 0; at < expression.size(); ++at) {
    const auto c = static_cast<unsigned char>(expression[at]);
    if (c >= 0x80 || c == '{') return false;
    if (c == '\\' && at + 1 < expression.size() &&
        (expression[at + 1] == 'p' || expression[at + 1] == 'P')) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<Done> CheckExpression(std::string_view expression) {
  if (!SurelyFitsTheEngine(expression)) {
    Result<std::unique_ptr<re2::RE2>> compiled = CompileExpression(expression);
    if (!compiled.ok()) return compiled.error();
    return Done{};
  }
  // A set only parses what is added to it; its text of a parse error is the
  // one a compile gives.
  re2::RE2::Set parsed(re2::RE2::Quiet, re2::RE2::UNANCHORED);
  std::string error;
  if (parsed.Add(re2::StringPiece(expression.data(), expression.size()), &error) < 0) {
    return Error{CompileErrorText(expression, error)};
  }
  if (auto refused = RefusedConstruct(expression)) {
    return Error{CompileErrorText(expression, *refused)};
  }
  return Done{};
}

std::string QuoteExpression(std::string_view expression) {
  if (CanBackquote(expression)) return "`" + std::string(expression) + "`";
  return DoubleQuote(expression);
}

std::optional<std::string> RefusedConstruct(std::string_view expression) {
  if (HoldsAnyByteEscape(expression)) return std::string(kAnyByteRefusal);
  return std::nullopt;
}

std::string CompileErrorText(std::string_view expression, std::string_view reason) {
  std::string text = "regexp: Compile(" + QuoteExpression(expression) + "): ";
  text += reason;
  return text;
}

Result<std::unique_ptr<re2::RE2>> CompileExpression(std::string_view expression) {
  auto compiled = std::make_unique<re2::RE2>(re2::StringPiece(expression.data(), expression.size()),
                                             re2::RE2::Quiet);
  if (!compiled->ok()) return Error{CompileErrorText(expression, compiled->error())};
  if (auto refused = RefusedConstruct(expression)) {
    return Error{CompileErrorText(expression, *refused)};
  }
  return compiled;
}

}  // namespace regprune
