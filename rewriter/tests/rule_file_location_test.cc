/*
 * Checks ChooseRuleFilePath against a table of argument, rivo and vela values. A set argument wins
 * even when empty. Otherwise a non-empty rivo gets "/bin/conf_regex.yaml" appended, and failing
 * that vela gets "/tools/tidegate/bin/conf_regex.yaml". Trailing slashes are kept, so "/rivo/"
 * gives a double slash. An unset or empty vela leaves the path starting at "/tools".
 */
#include "rule_file_location.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace regprune {
namespace {

TEST(ChooseRuleFilePath, ArgumentThenRivoThenVelaJoinedAsGiven) {
  constexpr std::nullopt_t unset = std::nullopt;
  struct Case {
    std::optional<std::string_view> argument, rivo, vela;
    std::string path;
  } cases[] = {
      {"rules.yaml", "/rivo", "/vela", "rules.yaml"},
      {"", "/rivo", "/vela", ""},  // an empty argument is still the argument
      {"-", unset, unset, "-"},
      {unset, "/rivo", "/vela", "/rivo/bin/conf_regex.yaml"},
      {unset, "/rivo/", unset, "/rivo//bin/conf_regex.yaml"},
      {unset, "rel", unset, "rel/bin/conf_regex.yaml"},
      {unset, "", "/vela", "/vela/tools/tidegate/bin/conf_regex.yaml"},
      {unset, unset, "/vela/", "/vela//tools/tidegate/bin/conf_regex.yaml"},
      {unset, "", "", "/tools/tidegate/bin/conf_regex.yaml"},
      {unset, unset, unset, "/tools/tidegate/bin/conf_regex.yaml"},
  };
  for (const Case& c : cases) {
    // Streams the three inputs, printing "(unset)" for absent ones, so a failing row can be told
    // apart from the others.
    EXPECT_EQ(ChooseRuleFilePath(c.argument, c.rivo, c.vela), c.path)
        << c.argument.value_or("(unset)") << " " << c.rivo.value_or("(unset)") << " "
        << c.vela.value_or("(unset)");
  }
}

}  // namespace
}  // namespace regprune
