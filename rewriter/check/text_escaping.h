// Bytes of a file or rule file written into a report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace regprune::check {

/// Appends `bytes` between double quotes, as a C string literal would hold
/// them: \n, \t, \r, \\ and \" as such, other control characters, 0x7F and
/// bytes that begin no valid UTF-8 sequence as \xNN; other characters as they
/// are. Past `max_bytes` the text is cut at a character's start and "..."
/// follows the closing quote.
void AppendQuotedBytes(std::string& out, std::string_view bytes, std::size_t max_bytes);

/// Appends `bytes` as a JSON string. Control characters are escaped; JSON
/// holds only characters, so a byte that begins no valid UTF-8 sequence
/// becomes U+FFFD, written \ufffd.
void AppendJsonString(std::string& out, std::string_view bytes);

}  // namespace regprune::check
