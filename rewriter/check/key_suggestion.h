// The key a misspelt rule-file key most likely stood for.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace regprune::check {

/// The known key that `key` is a likely misspelling of: the closest one
/// within two edits (letter case aside), or one that `key` is a prefix or
/// suffix of, or that is a prefix or suffix of `key`, when the shorter of the
/// two has at least three characters. Nothing when no key is that close.
std::optional<std::string_view> NearestKnownKey(std::string_view key,
                                                std::span<const std::string_view> known);

}  // namespace regprune::check
