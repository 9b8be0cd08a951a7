/*
 * Picks the rule-file path from a command argument or two environment values, in that order of
 * precedence.
 */
#include "rule_file_location.h"

namespace regprune {

std::string ChooseRuleFilePath(std::optional<std::string_view> argument,
                               std::optional<std::string_view> rivo_path,
                               std::optional<std::string_view> vela_path) {
  // An argument is used even when empty, unlike an empty RIVO_PATH, which falls through.
  if (argument) return std::string(*argument);
  if (rivo_path && !rivo_path->empty()) return std::string(*rivo_path) + "/bin/conf_regex.yaml";
  return std::string(vela_path.value_or("")) + "/tools/tidegate/bin/conf_regex.yaml";
}

}  // namespace regprune
