#include "option_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace common {
namespace {

enum { kFlag, kLevel, kColor };
constexpr OptionDefinition kDefinitions[] = {
    {"--flag", kFlag},
    {"-f", kFlag},
    {"--level", kLevel, OptionValue::kRequired},
    {"-l", kLevel, OptionValue::kRequired},
    {"--color", kColor, OptionValue::kAfterEquals},
};

// Each item read, as one word: "option:ID=VALUE", "operand:TEXT" or the
// mistake with the name it is about.
std::string Read(std::vector<std::string_view> arguments) {
  OptionReader reader(arguments, kDefinitions);
  std::string items;
  while (std::optional<CommandLineItem> item = reader.Next()) {
    if (!items.empty()) items += ' ';
    switch (item->kind) {
      case CommandLineItem::Kind::kOption:
        items += "option:" + std::to_string(item->id);
        if (item->value) items += "=" + std::string(*item->value);
        break;
      case CommandLineItem::Kind::kOperand: items += "operand:" + std::string(item->argument); break;
      case CommandLineItem::Kind::kUnknownOption: items += "unknown:" + std::string(item->argument); break;
      case CommandLineItem::Kind::kMissingValue: items += "missing:" + std::string(item->name); break;
      case CommandLineItem::Kind::kUnwantedValue: items += "unwanted:" + std::string(item->name); break;
    }
  }
  return items;
}

TEST(OptionReader, ReadsOptionsValuesAndOperandsInOrder) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string items;
  };
  const Case cases[] = {
      {{"a", "--flag", "-", "b"}, "operand:a option:0 operand:- operand:b"},
      {{"--level=3", "--level", "4", "--level="}, "option:1=3 option:1=4 option:1="},
      // The next argument is the value even when it looks like an option.
      {{"--level", "--flag"}, "option:1=--flag"},
      // A short option's value is all that follows its letter, '=' too.
      {{"-l8", "-l=8", "-l", "9"}, "option:1=8 option:1==8 option:1=9"},
      {{"--color", "--color=never", "x"}, "option:2 option:2=never operand:x"},
      {{"--", "--flag", "-f"}, "operand:--flag operand:-f"},
      {{"--flagx", "-fx", "--flag=1", "-f=1"},
       "unknown:--flagx unknown:-fx unwanted:--flag unwanted:-f"},
      {{"--nope=1"}, "unknown:--nope=1"},
      {{"a", "--level"}, "operand:a missing:--level"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.arguments), c.items) << c.items;
}

}  // namespace
}  // namespace common
