// The road from the command line to the rules, the same for every program of
// the rewriter: choose the rule file (ChooseRuleFilePath), read it, decode
// it; and the prefixes by which the programs tell a user which step failed.
//
//   Result<RuleFileText> text = ReadChosenRuleFile(argument, environment, files);
//   if (!text.ok()) out += PrefixedError(kReadRuleFileError, text.error()) + "\n";
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment_lookup.h"
#include "expconf.h"
#include "file_system.h"
#include "result.h"

namespace regprune {

/// Reading the input, or a file to check, failed.
inline constexpr std::string_view kReadFileError = "read file error:";
/// Reading or decoding the rule file failed.
inline constexpr std::string_view kReadRuleFileError = "read json file error:";
/// Writing the output failed.
inline constexpr std::string_view kWriteFileError = "write file error:";

/// "PREFIX TEXT": the line a user is shown for `error` at the step `prefix`.
std::string PrefixedError(std::string_view prefix, const Error& error);

/// The rule file chosen for a run, and its bytes.
struct RuleFileText {
  std::string path;
  std::string bytes;
};

/// Chooses the rule file as ChooseRuleFilePath does (`argument` first, then
/// a non-empty RIVO_PATH, then VELA_PATH) and reads it from `files`.
Result<RuleFileText> ReadChosenRuleFile(std::optional<std::string_view> argument,
                                        const common::EnvironmentLookup& environment,
                                        files::FileSystem& files);

/// The same, decoded as regprune decodes it.
Result<std::vector<Match>> ReadChosenRules(std::optional<std::string_view> argument,
                                           const common::EnvironmentLookup& environment,
                                           files::FileSystem& files);

/// Reads the rule file at `path` from `files` and decodes it; file errors
/// carry the "open PATH: reason" text of FileSystem::ReadFile, decoding
/// errors DecodeExpconf's.
Result<std::vector<Match>> ReadFromYamlFile(const std::string& path, files::FileSystem& files);

}  // namespace regprune
