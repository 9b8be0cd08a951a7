/*
 * Splits the arguments into options, operands and named mistakes, one item per Next call. A cursor
 * and an options-ended flag carry over between calls. Definitions are matched by exact name in a
 * linear search, so the first of two duplicate names wins.
 */
#include "option_reader.h"

namespace common {

const OptionDefinition* OptionReader::Find(std::string_view name) const {
  for (const OptionDefinition& definition : definitions_) {
    if (definition.name == name) return &definition;
  }
  return nullptr;
}

std::optional<CommandLineItem> OptionReader::Next() {
  using Kind = CommandLineItem::Kind;
  while (next_ < arguments_.size()) {
    const std::string_view argument = arguments_[next_++];
    // A lone "-", and every argument after "--", is an operand; "--" itself is consumed without
    // giving an item.
    if (options_ended_ || !argument.starts_with('-') || argument == "-") {
      return CommandLineItem{.kind = Kind::kOperand, .argument = argument};
    }
    if (argument == "--") {
      options_ended_ = true;
      continue;
    }
    CommandLineItem item{.kind = Kind::kOption, .argument = argument};
    // A short option taking a value has it attached, whatever it holds.
    const OptionDefinition* definition =
        argument.size() > 2 ? Find(argument.substr(0, 2)) : nullptr;
    // Only an argument longer than two characters, whose two-letter prefix is a short option that
    // requires a value, splits there: "-j8" gives name "-j" and value "8". Any other argument is
    // looked up whole, up to '='.
    if (definition && !argument.starts_with("--") && definition->value == OptionValue::kRequired) {
      item.name = argument.substr(0, 2);
      item.value = argument.substr(2);
    } else {
      const std::size_t equals = argument.find('=');
      item.name = argument.substr(0, equals);
      if (equals != std::string_view::npos) item.value = argument.substr(equals + 1);
      definition = Find(item.name);
    }
    if (definition == nullptr) {
      item.kind = Kind::kUnknownOption;
      return item;
    }
    item.id = definition->id;
    if (definition->value == OptionValue::kNone && item.value) {
      item.kind = Kind::kUnwantedValue;
    } else if (definition->value == OptionValue::kRequired && !item.value) {
      // A still-missing value takes the next argument, even one that starts with '-'.
      if (next_ < arguments_.size()) {
        item.value = arguments_[next_++];
      } else {
        item.kind = Kind::kMissingValue;
      }
    }
    return item;
  }
  return std::nullopt;
}

}  // namespace common
