#include "text_escaping.h"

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

}  // namespace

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
