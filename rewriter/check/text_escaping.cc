/*
 * Escapes bytes for the two report forms: AppendQuotedBytes for the plain report, cut at a byte
 * limit, and AppendJsonString for JSON. Both decode UTF-8 with DecodeUtf8 at each position and
 * copy a valid character whole. A byte that begins no valid sequence is handled one byte at a
 * time.
 */
#include "text_escaping.h"

#include <cstdio>
#include <optional>

#include "utf8.h"

namespace regprune::check {
namespace {

void AppendHex(std::string& out, const char* format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

}  // namespace

void AppendQuotedBytes(std::string& out, std::string_view bytes, std::size_t max_bytes) {
  out += '"';
  std::size_t pos = 0;
  while (pos < bytes.size() && pos < max_bytes) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    std::optional<Utf8Char> c = DecodeUtf8(bytes, pos);
    if (!c || byte < 0x20 || byte == 0x7F) {
      switch (byte) {
        case '\n':
          out += "\\n";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          AppendHex(out, "\\x%02x", byte);
      }
      ++pos;
      continue;
    }
    if (byte == '"' || byte == '\\') out += '\\';
    out.append(bytes.substr(pos, c->length));
    pos += c->length;
  }
  out += '"';
  // The loop tests max_bytes only at a character's start, so a multi-byte character is never
  // split. The text may run a little past the limit; "..." marks that bytes were left out.
  if (pos < bytes.size()) out += "...";
}

void AppendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    std::optional<Utf8Char> c = DecodeUtf8(bytes, pos);
    if (!c) {
      out += "\\ufffd";
      ++pos;
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          AppendHex(out, "\\u%04x", byte);
        } else {
          out.append(bytes.substr(pos, c->length));
        }
    }
    pos += c->length;
  }
  out += '"';
}

}  // namespace regprune::check
