// The words both checkers use for a mistake on their command line and for a
// report they cannot write, so that the two say them alike:
//
//   regprune-check: unknown option `--jsn`
//   usage: regprune-check [OPTION...] [RULES [PATH...]]
//   Try 'regprune-check --help' for more.
//
// The texts carry no program name and no line end; the caller says them.
#pragma once

#include <string>
#include <string_view>

namespace common {

/// `text` in backquotes, as an option or a value is quoted: "`--jobs`".
std::string Backquoted(std::string_view text);

/// "unknown option `--x`".
std::string UnknownOption(std::string_view argument);

/// "option `--jobs` needs a value".
std::string OptionNeedsValue(std::string_view name);

/// "option `--json` takes no value".
std::string OptionTakesNoValue(std::string_view name);

/// The line after the usage on a usage error, with its line end:
/// "Try 'PROGRAM --help' for more.\n".
std::string TryHelpLine(std::string_view program);

/// "cannot write the report: no space left on device" for the errno value
/// of the failed write.
std::string CannotWriteReport(int error_number);

}  // namespace common
