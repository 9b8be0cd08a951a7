/*
 * Builds each message by joining fixed words around its argument, with option names quoted by
 * Backquoted, so UnknownOption("--jsn") gives "unknown option `--jsn`".
 */
#include "usage_words.h"

#include "errno_text.h"

namespace common {

std::string Backquoted(std::string_view text) { return "`" + std::string(text) + "`"; }

std::string UnknownOption(std::string_view argument) {
  return "unknown option " + Backquoted(argument);
}

std::string OptionNeedsValue(std::string_view name) {
  return "option " + Backquoted(name) + " needs a value";
}

std::string OptionTakesNoValue(std::string_view name) {
  return "option " + Backquoted(name) + " takes no value";
}

std::string TryHelpLine(std::string_view program) {
  // The program name sits in plain single quotes, not backquotes, and this is the only text here
  // that ends in a line end.
  return "Try '" + std::string(program) + " --help' for more.\n";
}

std::string CannotWriteReport(int error_number) {
  return "cannot write the report: " + ErrnoText(error_number);
}

}  // namespace common
