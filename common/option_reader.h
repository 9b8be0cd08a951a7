// Reads a command line option by option, in order, so that a program meets
// its mistakes in the order a user wrote them.
//
//   constexpr OptionDefinition kDefinitions[] = {{"--json", kJson},
//                                                {"--jobs", kJobs, OptionValue::kRequired},
//                                                {"-j", kJobs, OptionValue::kRequired}};
//   OptionReader reader(arguments, kDefinitions);
//   while (std::optional<CommandLineItem> item = reader.Next()) { ... }
//
// An option stands anywhere before "--"; every argument after it, and every
// argument that does not start with '-' (or is "-" alone), is an operand. A
// long option's value follows '=' or is the next argument; a short option's
// follows the letter at once ("-j8") or is the next argument. The reader
// names mistakes; each program words them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "program_streams.h"

namespace common {

enum class OptionValue {
  kNone,
  /// After '=', attached to a short option, or the next argument.
  kRequired,
  /// Only after '=' ("--color=never"); "--color" alone has none.
  kAfterEquals,
};

struct OptionDefinition {
  /// As written: "--json", "-h".
  std::string_view name;
  /// What the program calls it; aliases share one.
  int id;
  OptionValue value = OptionValue::kNone;
};

struct CommandLineItem {
  enum class Kind { kOption, kOperand, kUnknownOption, kMissingValue, kUnwantedValue };
  Kind kind;
  /// The option's id, for kOption.
  int id = -1;
  /// The option as named, without its value: "--jobs" of "--jobs=8".
  std::string_view name = {};
  /// The whole argument (an operand's text).
  std::string_view argument = {};
  std::optional<std::string_view> value = std::nullopt;
};

class OptionReader {
 public:
  OptionReader(ProgramArguments arguments, std::span<const OptionDefinition> definitions)
      : arguments_(arguments), definitions_(definitions) {}

  /// The next option, operand or mistake; nothing once every argument is read.
  std::optional<CommandLineItem> Next();

 private:
  const OptionDefinition* Find(std::string_view name) const;

  ProgramArguments arguments_;
  std::span<const OptionDefinition> definitions_;
  std::size_t next_ = 0;
  bool options_ended_ = false;
};

}  // namespace common
