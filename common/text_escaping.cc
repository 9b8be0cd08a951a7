#include "text_escaping.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "utf8.h"

namespace regprune_portico {
namespace {

void AppendHex(std::string& out, const char* format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

// The escape both forms share for a byte: the usual names of the line and
// tab controls, a backslash before a quote or a backslash.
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

// Whether the character at `pos` must be escaped, and its length (1 for a
// byte that begins none). The C1 controls U+0080 to U+009F count as control
// characters: some terminals take U+009B as the start of a sequence.
bool NeedsEscape(std::string_view bytes, std::size_t pos, bool quote_and_backslash,
                 std::size_t& length) {
  const auto byte = static_cast<unsigned char>(bytes[pos]);
  std::optional<Utf8Char> c = DecodeUtf8(bytes, pos);
  length = c ? c->length : 1;
  return !c || byte < 0x20 || byte == 0x7F || (c->code >= 0x80 && c->code < 0xA0) ||
         (quote_and_backslash && (byte == '"' || byte == '\\'));
}

}  // namespace

void AppendCEscapes(std::string& out, std::string_view bytes, bool quote_and_backslash) {
  for (std::size_t pos = 0, length = 0; pos < bytes.size(); pos += length) {
    if (!NeedsEscape(bytes, pos, quote_and_backslash, length)) {
      out.append(bytes.substr(pos, length));
      continue;
    }
    for (std::size_t i = pos; i < pos + length; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == '"' || byte == '\\') {
        out += '\\';
        out += static_cast<char>(byte);
      } else if (byte >= '\a' && byte <= '\r') {  // 7 to 13 have names
        out += '\\';
        out += "abtnvfr"[byte - '\a'];
      } else {
        AppendHex(out, "\\%03o", byte);
      }
    }
  }
}

void AppendGitQuotedName(std::string& out, std::string_view name) {
  bool plain = true;
  for (std::size_t pos = 0, length = 0; plain && pos < name.size(); pos += length) {
    plain = !NeedsEscape(name, pos, /*quote_and_backslash=*/true, length);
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
  for (std::size_t pos = 0; pos < bytes.size(); pos += 3) {
    const std::size_t left = bytes.size() - pos;
    std::uint32_t group = std::uint32_t{static_cast<unsigned char>(bytes[pos])} << 16;
    if (left > 1) group |= std::uint32_t{static_cast<unsigned char>(bytes[pos + 1])} << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[pos + 2]);
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 63];
    out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[group & 63] : '=';
  }
}

void AppendQuotedBytes(std::string& out, std::string_view bytes, std::size_t max_bytes) {
  out += '"';
  std::size_t pos = 0;
  while (pos < bytes.size() && pos < max_bytes) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    std::optional<Utf8Char> c = DecodeUtf8(bytes, pos);
    if (const char* escape = CommonEscape(byte)) {
      out += escape;
      ++pos;
    } else if (!c || byte < 0x20 || byte == 0x7F) {
      AppendHex(out, "\\x%02x", byte);
      ++pos;
    } else {
      out.append(bytes.substr(pos, c->length));
      pos += c->length;
    }
  }
  out += '"';
  if (pos < bytes.size()) out += "...";
}

void AppendJsonString(std::string& out, std::string_view bytes, JsonControls controls) {
  out += '"';
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    std::optional<Utf8Char> c = DecodeUtf8(bytes, pos);
    if (!c) {
      out += "\\ufffd";
      ++pos;
      continue;
    }
    const char* escape = CommonEscape(byte);
    if (escape && (controls == JsonControls::kNamed || byte >= 0x20)) {
      out += escape;
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendHex(out, "\\u%04x", byte);
    } else {
      out.append(bytes.substr(pos, c->length));
    }
    pos += c->length;
  }
  out += '"';
}

}  // namespace regprune_portico
