// Bytes of a file, a rule file or a path written into a report, as a quoted
// string: a C-like literal for people, a JSON string for programs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace regprune_portico {

/// Appends `bytes` between double quotes, as a C string literal would hold
/// them: \n, \t, \r, \\ and \" as such, other control characters, 0x7F and
/// bytes that begin no valid UTF-8 sequence as \xNN; other characters as they
/// are. Past `max_bytes` the text is cut at a character's start and "..."
/// follows the closing quote.
void AppendQuotedBytes(std::string& out, std::string_view bytes, std::size_t max_bytes);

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

}  // namespace regprune_portico
