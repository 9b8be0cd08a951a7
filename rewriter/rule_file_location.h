// Where regprune looks for its rule file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace regprune {

/// The rule-file path: `argument` when given; otherwise RIVO_PATH's value
/// followed by "/bin/conf_regex.yaml" when that is non-empty; otherwise
/// VELA_PATH's value (empty when unset) followed by
/// "/tools/tidegate/bin/conf_regex.yaml". Values are joined exactly as given.
std::string ChooseRuleFilePath(std::optional<std::string_view> argument,
                               std::optional<std::string_view> rivo_path,
                               std::optional<std::string_view> vela_path);

}  // namespace regprune
