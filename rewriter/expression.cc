#include "expression.h"

#include <cstdio>
#include <optional>

#include "utf8.h"

namespace regprune {
namespace {

// Decodes the well-formed sequence of `length` bytes at the start of `bytes`.
char32_t DecodeRune(std::string_view bytes, size_t length) {
  auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); };
  switch (length) {
    case 1:
      return b(0);
    case 2:
      return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3:
      return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default:
      return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
}

bool IsInvalidByteAt(std::string_view text, size_t pos, size_t length) {
  return length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80;
}

bool CanBackquote(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t n = Utf8CharLength(text, pos);
    if (IsInvalidByteAt(text, pos, n)) return false;
    char32_t rune = DecodeRune(text.substr(pos), n);
    if (rune == '`' || rune == 0x7F || rune == 0xFEFF || (rune < ' ' && rune != '\t')) return false;
    pos += n;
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
    size_t n = Utf8CharLength(text, pos);
    std::string_view character = text.substr(pos, n);
    pos += n;
    if (IsInvalidByteAt(character, 0, n)) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(character[0]));
      quoted += escape;
      continue;
    }
    char32_t rune = DecodeRune(character, n);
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

Result<std::unique_ptr<re2::RE2>> CompileExpression(std::string_view expression) {
  auto compiled = std::make_unique<re2::RE2>(re2::StringPiece(expression.data(), expression.size()),
                                             re2::RE2::Quiet);
  if (!compiled->ok()) {
    return Error{"regexp: Compile(" + QuoteExpression(expression) + "): " + compiled->error()};
  }
  return compiled;
}

}  // namespace regprune
