/*
 * Turns a choice of rule file into decoded Match rules. ReadChosenRuleFile picks the path from the
 * argument and the environment and reads it; both rule readers pass the bytes to DecodeExpconf and
 * keep only its Match list.
 */
#include "read_rule_file.h"

#include <utility>

#include "rule_file.h"
#include "rule_file_location.h"

namespace regprune {
namespace {

Result<std::vector<Match>> DecodeRules(const std::string& bytes) {
  Result<Expconf> expconf = DecodeExpconf(bytes);
  if (!expconf.ok()) return expconf.error();
  return std::move(expconf.value().Match);
}

}  // namespace

std::string PrefixedError(std::string_view prefix, const Error& error) {
  std::string text;
  text.reserve(prefix.size() + 1 + error.text.size());
  // For kReadFileError and the text "open x: reason", the result is the prefix, one space, then
  // the text; the reserve sizes it exactly.
  text.append(prefix).append(" ").append(error.text);
  return text;
}

Result<RuleFileText> ReadChosenRuleFile(std::optional<std::string_view> argument,
                                        const common::EnvironmentLookup& environment,
                                        files::FileSystem& files) {
  const std::optional<std::string_view> vela_path = environment("VELA_PATH");
  const std::optional<std::string_view> rivo_path = environment("RIVO_PATH");
  RuleFileText text;
  // RIVO_PATH is passed ahead of VELA_PATH, though it is looked up after it, because the call
  // takes them in order of preference.
  text.path = ChooseRuleFilePath(argument, rivo_path, vela_path);
  Result<files::FileContents> contents = files.ReadFile(text.path);
  // A read failure comes back as ReadFile gave it, and the chosen path is not returned.
  if (!contents.ok()) return contents.error();
  text.bytes = std::move(contents.value().bytes);
  return text;
}

Result<std::vector<Match>> ReadChosenRules(std::optional<std::string_view> argument,
                                           const common::EnvironmentLookup& environment,
                                           files::FileSystem& files) {
  Result<RuleFileText> text = ReadChosenRuleFile(argument, environment, files);
  if (!text.ok()) return text.error();
  return DecodeRules(text.value().bytes);
}

Result<std::vector<Match>> ReadFromYamlFile(const std::string& path, files::FileSystem& files) {
  Result<files::FileContents> contents = files.ReadFile(path);
  if (!contents.ok()) return contents.error();
  return DecodeRules(contents.value().bytes);
}

}  // namespace regprune
