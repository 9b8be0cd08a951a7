// How a run sees its environment: a function, so tests give their own.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace common {

/// An environment variable's value, or nullopt when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

/// The process's own environment.
std::optional<std::string_view> ProcessEnvironment(std::string_view name);

}  // namespace common
