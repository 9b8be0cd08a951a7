// The two forms of portico-check's output: text for a person, and one JSON
// object for programs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "object_report.h"

namespace portico::check {

/// Per file: the names grouped by verdict, each with what imports it, the
/// libraries not found, and a summary line; a total line after several files.
/// halyard is the runtime library checked against, if any.
std::string FormatText(std::span<const FileReport> reports,
                       const std::optional<std::string>& halyard);

/// A FILE that could not be checked, and why.
struct FileError {
  std::string path;
  std::string reason;
};

/// {"files": [...], "errors": [...], "summary": {...}}, followed by a newline.
std::string FormatJson(std::span<const FileReport> reports, std::span<const FileError> errors);

/// text with control bytes (ESC among them) and backslashes written as \x1b
/// and \\, so that names and paths from files cannot drive a terminal.
std::string EscapeControlBytes(std::string_view text);

/// "3 forward, 1 redirect, ..., 0 missing".
std::string SummaryLine(const Summary& summary);

}  // namespace portico::check
