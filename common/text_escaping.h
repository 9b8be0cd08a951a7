// Bytes of a file, a rule file or a path written into a report, as a quoted
// string: a C-like literal for people, a name quoted as git quotes it, a
// JSON string (and base64, for bytes JSON cannot hold) for programs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common {

/// One character of a text being escaped: its bytes, and its code point
/// where they are valid UTF-8 (none for a byte that begins no valid
/// sequence, which is a character of its own).
struct TextCharacter {
  std::string_view bytes;
  std::optional<char32_t> code;
};

/// The character of `text` that begins at `pos` (< text.size()).
TextCharacter TextCharacterAt(std::string_view text, std::size_t pos);

/// The walk every escaping form takes: each character of `bytes` in turn,
/// written by `escape(out, character)` where that returns true and as it is
/// where it returns false. Stops before the character that would pass
/// `max_bytes`, so that none is cut in two; returns where it stopped.
template <typename Escape>
std::size_t AppendEscaped(std::string& out, std::string_view bytes, Escape&& escape,
                          std::size_t max_bytes = std::string_view::npos) {
  std::size_t pos = 0;
  while (pos < bytes.size() && pos < max_bytes) {
    const TextCharacter character = TextCharacterAt(bytes, pos);
    if (!escape(out, character)) out.append(character.bytes);
    pos += character.bytes.size();
  }
  return pos;
}

/// Appends the C escape that names `byte` (\a \b \t \n \v \f \r, \"
/// and \\) and returns true; false, appending nothing, where none does.
bool AppendNamedEscape(std::string& out, unsigned char byte);

/// Appends `value` written by `format`, a printf format of one unsigned
/// value ("\\x%02x", "\\u%04x", "\\%03o").
void AppendNumberedEscape(std::string& out, const char* format, unsigned value);

/// Appends `bytes` between double quotes, as a C string literal would hold
/// them: \n, \t, \r, \\ and \" as such, other control characters, 0x7F and
/// bytes that begin no valid UTF-8 sequence as \xNN; other characters as they
/// are. Past `max_bytes` the text is cut at a character's start and "..."
/// follows the closing quote.
void AppendQuotedBytes(std::string& out, std::string_view bytes, std::size_t max_bytes);

/// Appends `bytes` with the bytes that could deceive a terminal or a reader
/// of lines escaped as git escapes them in a quoted name: \a \b \t \n \v \f
/// \r by name, other control characters, 0x7F and bytes that begin no valid
/// UTF-8 sequence as three octal digits (\033); with `quote_and_backslash`,
/// " and \ too. Valid UTF-8 stays as it is.
void AppendCEscapes(std::string& out, std::string_view bytes, bool quote_and_backslash);

/// Appends `bytes` with each control character and 0x7F written \xNN and a
/// backslash doubled; every other byte, valid UTF-8 or not, as it is.
void AppendControlEscapes(std::string& out, std::string_view bytes);

/// Appends the file name `name` as git quotes it (core.quotePath, less the
/// quoting of valid non-ASCII characters): as it is when it holds no
/// control character, quote, backslash or invalid UTF-8, and otherwise
/// between double quotes with AppendCEscapes. A name so quoted reads back to
/// its exact bytes, and git apply reads it in a diff header.
void AppendGitQuotedName(std::string& out, std::string_view name);
std::string GitQuotedName(std::string_view name);

/// Appends `bytes` in base64 (RFC 4648, padded), from which any bytes can be
/// recovered where JSON holds only characters.
void AppendBase64(std::string& out, std::string_view bytes);

/// How a JSON string writes the line feed, tab and carriage return:
/// regprune-check's reports name them (\n), portico-check's have always
/// written every control character by its code (\u000a), and their readers
/// may compare the bytes.
enum class JsonControls { kNamed, kNumbered };

/// Appends `bytes` as a JSON string. \\ and \" are escaped, control
/// characters and 0x7F written \u00NN (or named, see JsonControls); JSON
/// holds only characters, so a byte that begins no valid UTF-8 sequence
/// becomes U+FFFD, written \ufffd.
void AppendJsonString(std::string& out, std::string_view bytes,
                      JsonControls controls = JsonControls::kNamed);

/// `bytes` as a JSON string, as AppendJsonString writes it.
inline std::string JsonString(std::string_view bytes, JsonControls controls) {
  std::string out;
  AppendJsonString(out, bytes, controls);
  return out;
}

}  // namespace common
