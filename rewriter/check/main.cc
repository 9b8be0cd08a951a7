// regprune-check [OPTION...] [RULES [PATH...]]: shows what regprune would
// find wrong in a rule file and, given files or trees, what it would cut from
// each; with --diff, the change as a diff, and with --write, the change made.
// See CheckHelp() for the options and the exit statuses.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check_options.h"
#include "check_report.h"
#include "file_io.h"
#include "file_search.h"
#include "progress.h"
#include "replacement_file.h"
#include "report_output.h"
#include "rule_file_check.h"
#include "rule_file_location.h"
#include "text_check.h"
#include "unified_diff.h"

namespace {

namespace check = regprune::check;

constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;
constexpr int kExitUsage = 2;

std::optional<std::string_view> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// git's rule: colour on a terminal, unless NO_COLOR is set or the terminal
// is dumb; always and never as asked.
bool DiffInColor(check::ColorChoice choice) {
  if (choice != check::ColorChoice::kAuto) return choice == check::ColorChoice::kAlways;
  const auto no_color = Environment("NO_COLOR");
  const auto term = Environment("TERM");
  return ::isatty(STDOUT_FILENO) == 1 && !(no_color && !no_color->empty()) &&
         !(term && *term == "dumb");
}

// The files of the run: those named (or listed), directories walked.
regprune::Result<std::vector<check::FoundFile>> FilesOfRun(const check::CheckOptions& options) {
  if (!options.files0_from) return check::FindFiles(options.paths, options.suffixes);
  auto list = check::ReadFileList(*options.files0_from);
  if (!list.ok()) return regprune::Error{"cannot read the list of files: " + list.error().text};
  std::vector<check::FoundFile> files;
  for (check::FoundFile& listed : check::SplitFileList(list.value())) {
    if (listed.error) {
      files.push_back(std::move(listed));
      continue;
    }
    for (check::FoundFile& found : check::FindFiles({listed.path}, options.suffixes)) {
      files.push_back(std::move(found));
    }
  }
  return files;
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
  auto parsed = check::ParseCheckOptions(argc - 1, argv + 1);
  if (!parsed.ok()) {
    std::fprintf(stderr, "regprune-check: %s\n%sTry 'regprune-check --help' for more.\n",
                 parsed.error().text.c_str(), check::kCheckUsage);
    return kExitUsage;
  }
  const check::CheckOptions& options = parsed.value();
  check::ReportOutput stdout_output(STDOUT_FILENO);
  if (options.help || options.version) {
    std::string text =
        options.help ? check::CheckHelp()
                     : std::string("regprune-check (regprune) ") + REGPRUNE_CHECK_VERSION + "\n";
    stdout_output.Write(text);
    if (!stdout_output.failed()) return kExitClean;
    std::fprintf(stderr, "regprune-check: cannot write the report: %s\n",
                 stdout_output.reason().c_str());
    return kExitUsage;
  }

  const std::string rules_path = regprune::ChooseRuleFilePath(
      options.rules, Environment("RIVO_PATH"), Environment("VELA_PATH"));
  auto rule_file = regprune::ReadWholeFile(rules_path);
  if (!rule_file.ok()) {
    std::fprintf(stderr, "regprune-check: read json file error: %s\n",
                 rule_file.error().text.c_str());
    return kExitUsage;
  }
  const std::string rule_bytes = std::move(rule_file.value().bytes);
  check::CheckedRuleFile checked = check::CheckRuleFile(rule_bytes);
  if (auto hint = check::SourceInsteadOfRules(rules_path, rule_bytes, checked.rules.has_value())) {
    checked.diagnostics.insert(checked.diagnostics.begin(), std::move(*hint));
  }

  auto found = FilesOfRun(options);
  if (!found.ok()) {
    std::fprintf(stderr, "regprune-check: %s\n", found.error().text.c_str());
    return kExitUsage;
  }
  const std::vector<check::FoundFile>& files = found.value();
  const bool files_given = !options.paths.empty() || options.files0_from;

  // With --diff the diff alone goes to standard output, the report (short
  // without its cuts) to standard error at the end.
  check::ReportOutput stderr_output(STDERR_FILENO);
  check::ReportOutput& report_output = options.diff ? stderr_output : stdout_output;
  std::string out;
  std::string diff;
  check::PersonReport person(out, /*cuts=*/!options.diff);
  check::JsonReport machine(out);
  check::CheckReport& report = options.json ? static_cast<check::CheckReport&>(machine) : person;
  check::Progress progress(STDERR_FILENO);
  const bool progress_shares_stdout = progress.SharesTerminalWith(STDOUT_FILENO);
  auto drain = [&] {
    if (options.diff) return;
    if (progress_shares_stdout && out.size() >= (1 << 16)) progress.Erase();
    report_output.Drain(out);
  };
  const bool color = options.diff && DiffInColor(options.color);

  bool findings = false;
  bool errors = false;
  for (const check::Diagnostic& d : checked.diagnostics) {
    findings = findings || d.severity != check::Severity::kNote;
    errors = errors || d.severity == check::Severity::kError;
  }
  report.RuleFile(rules_path, checked.diagnostics);
  drain();

  // Every expression compiles before anything is written, or nothing is.
  const bool write = options.write && checked.rules && checked.compiles;
  if (options.write && !write) {
    std::fputs(
        "regprune-check: nothing is written: the rule file does not decode, or an "
        "expression in it does not compile\n",
        stderr);
  }

  const std::size_t rule_count = checked.rules ? checked.rules->size() : 0;
  std::vector<check::RuleTally> tallies(rule_count);
  check::RunTotals totals;
  if (options.write) totals.written = 0;
  std::set<std::pair<dev_t, ino_t>> seen;
  // A rule file that does not decode lets regprune run on nothing.
  for (std::size_t i = 0; checked.rules && i < files.size(); ++i) {
    progress.Update(i, files.size());
    const check::FoundFile& file = files[i];
    std::optional<std::string> error = file.error;
    std::optional<std::string> text;
    if (!error) {
      auto read = regprune::ReadWholeFile(file.path);
      struct stat identity;
      if (!read.ok()) {
        error = "read file error: " + read.error().text;
      } else if (::stat(file.path.c_str(), &identity) == 0 &&
                 !seen.insert({identity.st_dev, identity.st_ino}).second) {
        continue;  // met before, under this name or another: checked once
      } else {
        text = std::move(read.value().bytes);
      }
    }
    ++totals.files;
    report.FileStarted(file.path);
    if (text) {
      check::TextCheck result =
          check::CheckText(*text, *checked.rules, report, drain, /*keep_rewritten=*/write);
      error = std::move(result.error);
      if (!error) {
        for (std::size_t r = 0; r < rule_count; ++r) {
          tallies[r].selected += result.tallies[r].selected;
          tallies[r].cuts += result.tallies[r].cuts;
          tallies[r].bytes += result.tallies[r].bytes;
          totals.cuts += result.tallies[r].cuts;
          totals.bytes += result.tallies[r].bytes;
        }
      }
      if (!error && !result.cuts.empty()) {
        ++totals.changed;
        if (options.diff) {
          check::AppendUnifiedDiff(diff, file.path, *text, result.cuts, color);
          if (progress.SharesTerminalWith(STDOUT_FILENO) && diff.size() >= (1 << 16)) {
            progress.Erase();
          }
          stdout_output.Drain(diff);
        }
        if (write) {
          auto written = regprune::ReplaceFileContents(file.path, *result.rewritten);
          if (written.ok()) {
            ++*totals.written;
            // The file is a new one now; met again, under another name, it
            // is still the file just written.
            struct stat replaced;
            if (::stat(file.path.c_str(), &replaced) == 0) {
              seen.insert({replaced.st_dev, replaced.st_ino});
            }
          } else {
            error = "write file error: " + written.error().text;
          }
        }
      }
    }
    if (error) ++totals.failed;
    report.FileEnded(error);
    drain();
  }
  progress.Erase();

  std::vector<check::RuleSummary> summary;
  for (std::size_t r = 0; r < rule_count; ++r) {
    summary.push_back({r + 1, checked.positions[r].rule.line, tallies[r],
                       r < checked.examples.size() ? checked.examples[r] : check::ExampleTally{}});
  }
  report.Summary(summary, files_given ? std::optional(totals) : std::nullopt);
  stdout_output.Write(diff);
  report_output.Write(out);
  for (const check::ReportOutput* output : {&stdout_output, &stderr_output}) {
    if (output->failed()) {
      std::fprintf(stderr, "regprune-check: cannot write the report: %s\n",
                   output->reason().c_str());
      return kExitUsage;
    }
  }
  if (options.write && !write) return kExitUsage;
  errors = errors || totals.failed != 0;
  if (options.exit_code) {
    if (errors) return kExitUsage;
    return totals.changed != 0 ? kExitFindings : kExitClean;
  }
  return findings || totals.failed != 0 ? kExitFindings : kExitClean;
}

}  // namespace
