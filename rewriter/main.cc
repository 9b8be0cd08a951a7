// regprune INPUT OUTPUT [RULES]: rewrites INPUT into OUTPUT by the rules of a
// rule file. Failures to read or write a file, or to decode the rule file, are
// reported on standard output and end the run with status 0; an expression
// that does not compile is reported on standard error with status 2.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "file_io.h"
#include "rewriting.h"
#include "read_rule_file.h"
#include "rule_file_location.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFatal = 2;

int Report(std::string_view prefix, const regprune::Error& error) {
  std::string line;
  line.append(prefix).append(" ").append(error.text).append("\n");
  std::fwrite(line.data(), 1, line.size(), stdout);
  return kExitOk;
}

std::optional<std::string_view> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: regprune INPUT OUTPUT [RULES]\n", stderr);
    return kExitFatal;
  }
  const std::string input_path = argv[1];
  auto input = regprune::ReadWholeFile(input_path);
  if (!input.ok()) return Report("read file error:", input.error());

  std::optional<std::string_view> rules_argument;
  if (argc >= 4) rules_argument = argv[3];
  const std::string rules_path = regprune::ChooseRuleFilePath(
      rules_argument, Environment("RIVO_PATH"), Environment("VELA_PATH"));
  auto rules = regprune::ReadFromYamlFile(rules_path);
  if (!rules.ok()) return Report("read json file error:", rules.error());

  auto output = regprune::HandleExpconf(std::move(input).value(), rules.value());
  if (!output.ok()) {
    std::string message = output.error().text + "\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    return kExitFatal;
  }
  auto written = regprune::WriteOutputFile(argv[2], output.value(), input_path);
  if (!written.ok()) return Report("write file error:", written.error());
  return kExitOk;
}
