#include "driver.h"

#include <new>
#include <utility>

#include "read_rule_file.h"
#include "rewriting.h"

namespace regprune {
namespace {

int Report(std::string& standard_output, std::string_view prefix, const Error& error) {
  standard_output.append(PrefixedError(prefix, error)).append("\n");
  return kExitOk;
}

int RunSteps(std::span<const std::string_view> arguments, const EnvironmentLookup& environment,
             FileSystem& files, std::string& standard_output, std::string& standard_error) {
  const std::string input_path(arguments[0]);
  Result<FileContents> input = files.ReadFile(input_path);
  if (!input.ok()) return Report(standard_output, kReadFileError, input.error());
  const SourceFile source = input.value().source;

  std::optional<std::string_view> rules_argument;
  if (arguments.size() >= 3) rules_argument = arguments[2];
  Result<std::vector<Match>> rules = ReadChosenRules(rules_argument, environment, files);
  if (!rules.ok()) return Report(standard_output, kReadRuleFileError, rules.error());

  Result<std::string> output = HandleExpconf(std::move(input.value().bytes), rules.value());
  if (!output.ok()) {
    standard_error.append(output.error().text).append("\n");
    return kExitFatal;
  }

  const std::string output_path(arguments[1]);
  Result<Done> written = files.WriteOutputFile(output_path, output.value(), source);
  if (!written.ok()) return Report(standard_output, kWriteFileError, written.error());
  return kExitOk;
}

}  // namespace

int RunRegprune(std::span<const std::string_view> arguments, const EnvironmentLookup& environment,
                FileSystem& files, std::string& standard_output, std::string& standard_error) {
  if (arguments.size() < 2) {
    standard_error.append("usage: regprune INPUT OUTPUT [RULES]\n");
    return kExitFatal;
  }
  // Reading the input reports a file too large to hold as a read error; past
  // that, memory runs out only while decoding or rewriting, before the output
  // is touched, and unwinding has freed the texts by the time this runs.
  try {
    return RunSteps(arguments, environment, files, standard_output, standard_error);
  } catch (const std::bad_alloc&) {
    standard_error.append("regprune: out of memory\n");
    return kExitOutOfMemory;
  }
}

}  // namespace regprune
