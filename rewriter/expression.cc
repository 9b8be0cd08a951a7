#include "expression.h"

#include <cstdio>
#include <optional>

#include "expression_syntax.h"
#include "utf8.h"

namespace regprune {
namespace {

bool CanBackquote(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    std::optional<Utf8Char> c = DecodeUtf8(text, pos);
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
  std::string quoted = "\"";
  char escape[16];
  for (size_t pos = 0; pos < text.size();) {
    std::optional<Utf8Char> c = DecodeUtf8(text, pos);
    if (!c) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[pos]));
      quoted += escape;
      ++pos;
      continue;
    }
    std::string_view character = text.substr(pos, c->length);
    pos += c->length;
    char32_t rune = c->code;
    switch (rune) {
      case '\a':
        quoted += "\\a";
        continue;
      case '\b':
        quoted += "\\b";
        continue;
      case '\f':
        quoted += "\\f";
        continue;
      case '\n':
        quoted += "\\n";
        continue;
      case '\r':
        quoted += "\\r";
        continue;
      case '\t':
        quoted += "\\t";
        continue;
      case '\v':
        quoted += "\\v";
        continue;
      case '\\':
        quoted += "\\\\";
        continue;
      case '"':
        quoted += "\\\"";
        continue;
    }
    if (rune < ' ' || rune == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(rune));
    } else if (rune < 0x80 ||
               re2::RE2::FullMatch(character, printable ? *printable
                                                        : printable.emplace(R"([\pL\pM\pN\pP\pS])",
                                                                            re2::RE2::Quiet))) {
      quoted += character;
      continue;
    } else if (rune < 0x10000) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(rune));
    } else {
      std::snprintf(escape, sizeof escape, "\\U%08x", static_cast<unsigned>(rune));
    }
    quoted += escape;
  }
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
