#include "driver.h"

#include <new>
#include <utility>

#include "read_rule_file.h"
#include "rewriting.h"

namespace regprune {
namespace {

// A message is one write, so that it reaches a pipe whole.
void Say(common::OutputSink& sink, std::string_view text) {
  (void)sink.Write(std::string(text) + "\n");
}

int Report(Streams streams, std::string_view prefix, const Error& error) {
  Say(streams.output, PrefixedError(prefix, error));
  return kExitOk;
}

int RunSteps(ProgramArguments arguments, const common::EnvironmentLookup& environment,
             files::FileSystem& files, Streams streams) {
  const std::string input_path(arguments[0]);
  Result<files::FileContents> input = files.ReadFile(input_path);
  if (!input.ok()) return Report(streams, kReadFileError, input.error());
  const files::SourceFile source = input.value().source;

  std::optional<std::string_view> rules_argument;
  if (arguments.size() >= 3) rules_argument = arguments[2];
  Result<std::vector<Match>> rules = ReadChosenRules(rules_argument, environment, files);
  if (!rules.ok()) return Report(streams, kReadRuleFileError, rules.error());

  Result<std::string> output = HandleExpconf(std::move(input.value().bytes), rules.value());
  if (!output.ok()) {
    Say(streams.error, output.error().text);
    return kExitFatal;
  }

  const std::string output_path(arguments[1]);
  Result<Done> written = files.WriteOutputFile(output_path, output.value(), source);
  if (!written.ok()) return Report(streams, kWriteFileError, written.error());
  return kExitOk;
}

}  // namespace

int RunRegprune(ProgramArguments arguments, const common::EnvironmentLookup& environment,
                files::FileSystem& files, Streams streams) {
  if (arguments.size() < 2) {
    Say(streams.error, "usage: regprune INPUT OUTPUT [RULES]");
    return kExitFatal;
  }
  // Reading the input reports a file too large to hold as a read error; past
  // that, memory runs out only while decoding or rewriting, before the output
  // is touched, and unwinding has freed the texts by the time this runs.
  try {
    return RunSteps(arguments, environment, files, streams);
  } catch (const std::bad_alloc&) {
    // Said without allocating.
    (void)streams.error.Write("regprune: out of memory\n");
    return kExitOutOfMemory;
  }
}

}  // namespace regprune
