#include "expression.h"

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

}  // namespace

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
