/*
 * Every escaping form here runs through AppendEscaped. TextCharacterAt splits the text into whole
 * UTF-8 characters or single bytes that begin no valid sequence, and each form's lambda decides
 * whether to write a character escaped or copy it unchanged. CommonEscape and NeedsCEscape hold
 * the choices that several forms share, while AppendNamedEscape and AppendNumberedEscape write the
 * escapes themselves. Git quoting first scans the name and quotes only when some character needs
 * an escape. Base64 stands apart, turning each three bytes into four characters.
 */
#include "text_escaping.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "utf8.h"

namespace common {
namespace {

// The escape the C-like literal and the JSON string share for a byte: the
// usual names of the line and tab controls, a backslash before a quote or a
// backslash.
const char* CommonEscape(unsigned char byte) {
  switch (byte) {
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
  }
  return nullptr;
}

// Whether git's quoting escapes `c`. The C1 controls U+0080 to U+009F count
// as control characters: some terminals take U+009B as the start of a
// sequence.
bool NeedsCEscape(const TextCharacter& c, bool quote_and_backslash) {
  // A missing code marks an invalid byte. The C1 test uses the decoded code point, so a valid
  // two-byte character in that range is escaped byte by byte, like "\302\233".
  const auto byte = static_cast<unsigned char>(c.bytes[0]);
  return !c.code || byte < 0x20 || byte == 0x7F || (*c.code >= 0x80 && *c.code < 0xA0) ||
         (quote_and_backslash && (byte == '"' || byte == '\\'));
}

}  // namespace

TextCharacter TextCharacterAt(std::string_view text, std::size_t pos) {
  const std::optional<Utf8Char> c = DecodeUtf8(text, pos);
  // An invalid byte becomes a one-byte character without a code, so every walk still advances by
  // at least one.
  if (!c) return {text.substr(pos, 1), std::nullopt};
  return {text.substr(pos, c->length), c->code};
}

bool AppendNamedEscape(std::string& out, unsigned char byte) {
  if (byte == '"' || byte == '\\') {
    out += '\\';
    out += static_cast<char>(byte);
    return true;
  }
  // '\a' is 7 and '\r' 13, so the index is byte - 7; '\n' (10) picks index 3, 'n'.
  if (byte >= '\a' && byte <= '\r') {  // 7 to 13 have names
    out += '\\';
    out += "abtnvfr"[byte - '\a'];
    return true;
  }
  return false;
}

void AppendNumberedEscape(std::string& out, const char* format, unsigned value) {
  char escape[16];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

void AppendCEscapes(std::string& out, std::string_view bytes, bool quote_and_backslash) {
  AppendEscaped(out, bytes, [quote_and_backslash](std::string& to, const TextCharacter& c) {
    if (!NeedsCEscape(c, quote_and_backslash)) return false;
    for (const char b : c.bytes) {
      const auto byte = static_cast<unsigned char>(b);
      // Each byte of a flagged character is escaped on its own: by name where one exists,
      // otherwise as three octal digits, as ESC (27) becomes \033.
      if (!AppendNamedEscape(to, byte)) AppendNumberedEscape(to, "\\%03o", byte);
    }
    return true;
  });
}

void AppendControlEscapes(std::string& out, std::string_view bytes) {
  AppendEscaped(out, bytes, [](std::string& to, const TextCharacter& c) {
    // Only the first byte matters, since bytes at 0x80 and above are never escaped in this form.
    const auto byte = static_cast<unsigned char>(c.bytes[0]);
    if (byte == '\\') {
      to += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendNumberedEscape(to, "\\x%02x", byte);
    } else {
      return false;
    }
    return true;
  });
}

void AppendGitQuotedName(std::string& out, std::string_view name) {
  bool plain = true;
  // The scan stops at the first character that needs an escape, which is enough to decide that the
  // name gets quotes.
  for (std::size_t pos = 0; plain && pos < name.size();) {
    const TextCharacter c = TextCharacterAt(name, pos);
    plain = !NeedsCEscape(c, /*quote_and_backslash=*/true);
    pos += c.bytes.size();
  }
  if (plain) {
    out.append(name);
    return;
  }
  out += '"';
  AppendCEscapes(out, name, /*quote_and_backslash=*/true);
  out += '"';
}

std::string GitQuotedName(std::string_view name) {
  std::string out;
  AppendGitQuotedName(out, name);
  return out;
}

void AppendBase64(std::string& out, std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The last group may hold one or two bytes; each missing byte becomes '='.
  for (std::size_t pos = 0; pos < bytes.size(); pos += 3) {
    const std::size_t left = bytes.size() - pos;
    std::uint32_t group = std::uint32_t{static_cast<unsigned char>(bytes[pos])} << 16;
    if (left > 1) group |= std::uint32_t{static_cast<unsigned char>(bytes[pos + 1])} << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[pos + 2]);
    // For "f", group is 0x660000: bits 18 and up give 25 ('Z'), the next six give 32 ('g'), then
    // "==".
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[group & 63] : '=';
  }
}

void AppendQuotedBytes(std::string& out, std::string_view bytes, std::size_t max_bytes) {
  out += '"';
  // A character that begins before max_bytes is written whole, so the output can pass the limit:
  // with a limit of 2, a one-byte character followed by a three-byte one yields all four bytes.
  const std::size_t shown = AppendEscaped(
      out, bytes,
      [](std::string& to, const TextCharacter& c) {
        const auto byte = static_cast<unsigned char>(c.bytes[0]);
        // The named escapes are tried first, so newline, tab, carriage return, quote and backslash
        // never take the \x form.
        if (const char* escape = CommonEscape(byte)) {
          to += escape;
        } else if (!c.code || byte < 0x20 || byte == 0x7F) {
          AppendNumberedEscape(to, "\\x%02x", byte);
        } else {
          return false;
        }
        return true;
      },
      max_bytes);
  out += '"';
  // "abcdef" with a limit of 3 stops at 3 < 6, giving "abc" followed by "...".
  if (shown < bytes.size()) out += "...";
}

void AppendJsonString(std::string& out, std::string_view bytes, JsonControls controls) {
  out += '"';
  AppendEscaped(out, bytes, [controls](std::string& to, const TextCharacter& c) {
    const auto byte = static_cast<unsigned char>(c.bytes[0]);
    const char* escape = CommonEscape(byte);
    // JSON holds only characters, so a byte that begins no valid sequence is replaced, not escaped
    // by value.
    if (!c.code) {
      to += "\\ufffd";
    } else if (escape && (controls == JsonControls::kNamed || byte >= 0x20)) {
      to += escape;
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendNumberedEscape(to, "\\u%04x", byte);
    } else {
      return false;
    }
    return true;
  });
  out += '"';
}

}  // namespace common
