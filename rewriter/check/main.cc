// regprune-check [--json] [RULES [FILE...]]: shows what regprune would find
// wrong in a rule file and, given files, what it would cut from each, without
// writing anything. Exit status 0 when there is no error and no warning, 1
// when there is any, 2 for a usage error or a rule file that cannot be read.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check_report.h"
#include "file_io.h"
#include "report_output.h"
#include "rule_file_check.h"
#include "rule_file_location.h"
#include "text_check.h"

namespace {

using regprune::check::CheckReport;

constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] = "usage: regprune-check [--json] [RULES [FILE...]]\n";

// The file's bytes; the only line here that knows what ReadWholeFile returns.
regprune::Result<std::string> ReadFileBytes(const std::string& path) {
  auto contents = regprune::ReadWholeFile(path);
  if (!contents.ok()) return contents.error();
  return std::move(contents.value().bytes);
}

std::optional<std::string_view> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

int Check(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  // Memory that runs out while one file is checked costs that file only (see
  // CheckText); anywhere else the run cannot go on, but it says so.
  try {
    return Check(argc, argv);
  } catch (const std::bad_alloc&) {
    constexpr char kMessage[] = "regprune-check: cannot allocate memory\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    return kExitUsage;
  }
}

namespace {

int Check(int argc, char** argv) {
  bool json = false;
  int first = 1;
  if (first < argc && std::string_view(argv[first]) == "--json") {
    json = true;
    ++first;
  }
  if (first < argc && std::string_view(argv[first]) == "--") {
    ++first;
  } else if (first < argc && argv[first][0] == '-' && argv[first][1] != '\0') {
    const bool help = std::string_view(argv[first]) == "--help";
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? kExitClean : kExitUsage;
  }

  std::optional<std::string_view> rules_argument;
  if (first < argc) rules_argument = argv[first++];
  const std::string rules_path = regprune::ChooseRuleFilePath(
      rules_argument, Environment("RIVO_PATH"), Environment("VELA_PATH"));
  auto rule_file = ReadFileBytes(rules_path);
  if (!rule_file.ok()) {
    std::fprintf(stderr, "regprune-check: read json file error: %s\n",
                 rule_file.error().text.c_str());
    return kExitUsage;
  }
  const regprune::check::CheckedRuleFile checked =
      regprune::check::CheckRuleFile(rule_file.value());

  std::string out;
  regprune::check::ReportOutput output(STDOUT_FILENO);
  regprune::check::PersonReport person(out);
  regprune::check::JsonReport machine(out);
  CheckReport& report = json ? static_cast<CheckReport&>(machine) : person;
  auto drain = [&out, &output] { output.Drain(out); };

  bool findings = false;
  for (const regprune::check::Diagnostic& d : checked.diagnostics) {
    findings = findings || d.severity != regprune::check::Severity::kNote;
  }
  report.RuleFile(rules_path, checked.diagnostics);
  drain();

  const std::size_t rule_count = checked.rules ? checked.rules->size() : 0;
  std::vector<regprune::check::RuleTally> totals(rule_count);
  const bool files_given = first < argc;
  // A rule file that does not decode lets regprune run on nothing.
  for (int i = first; checked.rules && i < argc; ++i) {
    const std::string path = argv[i];
    report.FileStarted(path);
    std::optional<std::string> error;
    if (auto text = ReadFileBytes(path); !text.ok()) {
      error = "read file error: " + text.error().text;
    } else {
      auto result = regprune::check::CheckText(text.value(), *checked.rules, report, drain);
      error = std::move(result.error);
      for (std::size_t r = 0; !error && r < rule_count; ++r) {
        totals[r].selected += result.tallies[r].selected;
        totals[r].cuts += result.tallies[r].cuts;
        totals[r].bytes += result.tallies[r].bytes;
      }
    }
    findings = findings || error.has_value();
    report.FileEnded(error);
    drain();
  }

  std::vector<regprune::check::RuleSummary> summary;
  for (std::size_t r = 0; r < rule_count; ++r) {
    summary.push_back({r + 1, checked.positions[r].rule.line, totals[r]});
  }
  report.Summary(summary, files_given);
  output.Write(out);
  if (output.failed()) {
    std::fprintf(stderr, "regprune-check: cannot write the report: %s\n", output.reason().c_str());
    return kExitUsage;
  }
  return findings ? kExitFindings : kExitClean;
}

}  // namespace
