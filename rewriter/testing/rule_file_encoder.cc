#include "rule_file_encoder.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "utf8.h"

namespace regprune {
namespace {

// Characters the reader accepts raw inside a double-quoted scalar without
// reading them as a line break (it folds U+0085, U+2028 and U+2029 like a
// newline). U+FEFF is allowed but could be taken for a byte-order mark.
bool StandsRaw(char32_t code) {
  if (code < 0x80) return code >= 0x20 && code < 0x7F && code != '"' && code != '\\';
  if (code == 0x2028 || code == 0x2029 || code == 0xFEFF) return false;
  return (code >= 0xA0 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
}

// Appends `text` as a double-quoted scalar, escaping what cannot stand raw by
// its code point. A byte that begins no valid character is written as the
// code point of its value, which is the best YAML can say.
void AppendQuoted(std::string_view text, std::string& out) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    std::optional<common::Utf8Char> decoded = common::DecodeUtf8(text, i);
    char32_t code = decoded ? decoded->code : static_cast<unsigned char>(text[i]);
    std::size_t length = decoded ? decoded->length : 1;
    if (decoded && StandsRaw(code)) {
      out.append(text, i, length);
      i += length;
      continue;
    }
    i += length;
    char escape[16];
    if (code == '"') {
      out += "\\\"";
    } else if (code == '\\') {
      out += "\\\\";
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\t') {
      out += "\\t";
    } else if (code < 0x100) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(code));
      out += escape;
    } else if (code < 0x10000) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
      out += escape;
    } else {
      std::snprintf(escape, sizeof escape, "\\U%08X", static_cast<unsigned>(code));
      out += escape;
    }
  }
  out += '"';
}

}  // namespace

std::string EncodeExpconf(const Expconf& expconf) {
  if (expconf.Match.empty()) return "match: []\n";
  std::string out = "match:\n";
  for (const Match& match : expconf.Match) {
    out += "  - expstr: ";
    AppendQuoted(match.Expstr, out);
    out += "\n    group_remove:";
    if (match.GroupRemove.empty()) out += " []";
    for (const std::string& expression : match.GroupRemove) {
      out += "\n      - ";
      AppendQuoted(expression, out);
    }
    out += '\n';
  }
  return out;
}

}  // namespace regprune
