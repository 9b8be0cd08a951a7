#include "run_check.h"

#include <sys/types.h>
#include <unistd.h>

#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "check_options.h"
#include "check_report.h"
#include "file_errors.h"
#include "file_search.h"
#include "link_target_path.h"
#include "progress.h"
#include "read_rule_file.h"
#include "report_output.h"
#include "rule_file_check.h"
#include "text_check.h"
#include "text_escaping.h"
#include "unified_diff.h"
#include "unused_rules.h"

namespace regprune::check {
namespace {

// A message of the program itself, on its standard error at once, as one
// line: a path in it cannot break the line or reach the terminal.
void Say(int fd, std::string_view text) {
  std::string line = "regprune-check: ";
  regprune_portico::AppendCEscapes(line, text, /*quote_and_backslash=*/false);
  line += '\n';
  (void)WriteAll(fd, line);
}

// git's rule: colour on a terminal, unless NO_COLOR is set or the terminal
// is dumb; always and never as asked.
bool DiffInColor(ColorChoice choice, const EnvironmentLookup& environment, int output) {
  if (choice != ColorChoice::kAuto) return choice == ColorChoice::kAlways;
  const auto no_color = environment("NO_COLOR");
  const auto term = environment("TERM");
  return ::isatty(output) == 1 && !(no_color && !no_color->empty()) &&
         !(term && *term == "dumb");
}

// The files of the run: those named (or listed), directories walked. A link
// named is followed, and its file goes by the target's own path; a link in a
// list (git ls-files lists them as files) is passed over, as the walk passes
// them over, since its target is either listed too or outside the tree.
Result<std::vector<FoundFile>> FilesOfRun(const CheckOptions& options, FileSystem& file_system,
                                          GitFiles* git) {
  const WalkOptions walk{.git = options.no_ignore ? nullptr : git};
  if (!options.files0_from) {
    std::vector<std::string> paths;
    for (const std::string& path : options.paths) {
      paths.push_back(LinkTargetPath(path, file_system));
    }
    return FindFiles(paths, options.suffixes, file_system, walk);
  }
  auto list = ReadFileList(*options.files0_from, file_system);
  if (!list.ok()) return Error{"cannot read the list of files: " + list.error().text};
  std::vector<FoundFile> files;
  for (FoundFile& listed : SplitFileList(list.value())) {
    if (listed.error) {
      files.push_back(std::move(listed));
      continue;
    }
    if (file_system.SymbolicLinkTarget(listed.path)) {
      listed.passed_over = "a symbolic link in a list";
      files.push_back(std::move(listed));
      continue;
    }
    for (FoundFile& found : FindFiles({listed.path}, options.suffixes, file_system, walk)) {
      files.push_back(std::move(found));
    }
  }
  return files;
}

int Check(std::span<const char* const> arguments, const EnvironmentLookup& environment,
          FileSystem& file_system, GitFiles* git, CheckStreams streams) {
  auto parsed = ParseCheckOptions(static_cast<int>(arguments.size()), arguments.data());
  if (!parsed.ok()) {
    Say(streams.error, parsed.error().text);
    (void)WriteAll(streams.error,
                   std::string(kCheckUsage) + "Try 'regprune-check --help' for more.\n");
    return kExitUsage;
  }
  const CheckOptions& options = parsed.value();
  ReportOutput stdout_output(streams.output);
  if (options.help || options.version) {
    std::string text =
        options.help ? CheckHelp()
                     : std::string("regprune-check (regprune) ") + REGPRUNE_CHECK_VERSION + "\n";
    stdout_output.Write(text);
    if (!stdout_output.failed()) return kExitClean;
    Say(streams.error, "cannot write the report: " + stdout_output.reason());
    return kExitUsage;
  }

  auto rule_file = ReadChosenRuleFile(options.rules, environment, file_system);
  if (!rule_file.ok()) {
    Say(streams.error, PrefixedError(kReadRuleFileError, rule_file.error()));
    return kExitUsage;
  }
  const std::string rules_path = std::move(rule_file.value().path);
  const std::string rule_bytes = std::move(rule_file.value().bytes);
  CheckedRuleFile checked = CheckRuleFile(rule_bytes);
  if (auto hint = SourceInsteadOfRules(rules_path, rule_bytes, checked.rules.has_value())) {
    checked.diagnostics.insert(checked.diagnostics.begin(), std::move(*hint));
  }

  auto found = FilesOfRun(options, file_system, git);
  if (!found.ok()) {
    Say(streams.error, found.error().text);
    return kExitUsage;
  }
  const std::vector<FoundFile>& files = found.value();
  const bool files_given = !options.paths.empty() || options.files0_from;

  // With --diff the diff alone goes to standard output (with --name-only the
  // names), the report (short without its cuts) to standard error at the end.
  const bool changes_alone = options.diff || options.name_only;
  ReportOutput stderr_output(streams.error);
  ReportOutput& report_output = changes_alone ? stderr_output : stdout_output;
  std::string out;
  std::string diff;  // or the names
  PersonReport person(out, /*cuts=*/!changes_alone);
  JsonReport machine(out);
  CheckReport& report = options.json ? static_cast<CheckReport&>(machine) : person;
  Progress progress(streams.error);
  const bool progress_shares_stdout = progress.SharesTerminalWith(streams.output);
  auto drain = [&] {
    if (changes_alone) return;
    if (progress_shares_stdout && out.size() >= (1 << 16)) progress.Erase();
    report_output.Drain(out);
  };
  const bool color = options.diff && DiffInColor(options.color, environment, streams.output);

  bool findings = false;
  // What fails the --exit-code gate: an error, or a finding that leaves a
  // rule cutting nothing, which would pass a tree the rules never touched.
  bool errors = false;
  for (const Diagnostic& d : checked.diagnostics) {
    findings = findings || d.severity != Severity::kNote;
    errors = errors || d.severity == Severity::kError || d.idles_rule;
  }
  report.RuleFile(rules_path, checked.diagnostics);
  drain();

  // Every expression compiles before anything is written, or nothing is.
  const bool write = options.write && checked.rules && checked.compiles;
  if (options.write && !write) {
    Say(streams.error,
        "nothing is written: the rule file does not decode, or an expression in it does not "
        "compile");
  }

  const std::size_t rule_count = checked.rules ? checked.rules->size() : 0;
  std::vector<RuleTally> tallies(rule_count);
  RunTotals totals;
  if (options.write) totals.written = 0;
  // The rule file is no file to rewrite, whatever a walk meets.
  const std::optional<FileIdentity> rules_identity = file_system.Identify(rules_path);
  // The directory entries checked. Only the same entry met again ("a.cu",
  // "./a.cu") is checked once: another hard link is another name, which
  // regprune ports as well (the replacement of one name leaves the other
  // with the old bytes).
  std::set<std::tuple<dev_t, ino_t, std::string>> seen;
  // A rule file that does not decode lets regprune run on nothing.
  for (std::size_t i = 0; checked.rules && i < files.size(); ++i) {
    progress.Update(i, files.size());
    const FoundFile& file = files[i];
    if (file.passed_over) {
      report.PassedOver(file.path, *file.passed_over);
      drain();
      continue;
    }
    std::optional<std::string> error = file.error;
    std::optional<std::string> text;
    bool executable = false;
    if (!error) {
      auto read = file_system.ReadFile(file.path);
      if (!read.ok()) {
        error = PrefixedError(kReadFileError, read.error());
      } else if (rules_identity && read.value().source.file == *rules_identity) {
        report.PassedOver(file.path, "it is the rule file");
        drain();
        continue;
      } else if (const std::optional<EntryIdentity>& entry = read.value().source.entry;
                 entry &&
                 !seen.emplace(entry->directory.device, entry->directory.inode, entry->name)
                      .second) {
        continue;  // met before under another path: checked once
      } else {
        executable = read.value().executable;
        text = std::move(read.value().bytes);
      }
    }
    ++totals.files;
    report.FileStarted(file.path);
    if (text) {
      TextCheck result =
          CheckText(*text, *checked.rules, report, drain, /*keep_rewritten=*/write);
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
          AppendUnifiedDiff(diff, file.path, *text, result.cuts, color, executable);
          if (progress.SharesTerminalWith(streams.output) && diff.size() >= (1 << 16)) {
            progress.Erase();
          }
          stdout_output.Drain(diff);
        }
        if (write) {
          auto written = file_system.ReplaceFileContents(file.path, *result.rewritten);
          if (written.ok()) {
            ++*totals.written;
          } else {
            error = PrefixedError(kWriteFileError, written.error());
          }
        }
        if (options.name_only && !error) {
          diff.append(file.path).append("\n");
          if (progress_shares_stdout && diff.size() >= (1 << 16)) progress.Erase();
          stdout_output.Drain(diff);
        }
      }
    }
    if (error) ++totals.failed;
    report.FileEnded(error);
    drain();
  }
  progress.Erase();

  std::vector<RuleSummary> summary;
  for (std::size_t r = 0; r < rule_count; ++r) {
    summary.push_back({r + 1, checked.positions[r].rule.line, tallies[r],
                       r < checked.examples.size() ? checked.examples[r] : ExampleTally{}});
  }
  // A rule that does not compile selects nothing anywhere: its error says so.
  if (files_given && checked.compiles) {
    report.RunDiagnostics(UnusedRuleWarnings(summary, totals.files - totals.failed));
  }
  report.Summary(summary, files_given ? std::optional(totals) : std::nullopt);
  stdout_output.Write(diff);
  report_output.Write(out);
  for (const ReportOutput* output : {&stdout_output, &stderr_output}) {
    if (output->failed()) {
      Say(streams.error, "cannot write the report: " + output->reason());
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

int RunRegpruneCheck(std::span<const char* const> arguments, const EnvironmentLookup& environment,
                     FileSystem& files, CheckStreams streams, GitFiles* git) {
  // Memory that runs out while one file is checked costs that file only (see
  // CheckText); anywhere else the run cannot go on, but it says so.
  try {
    return Check(arguments, environment, files, git, streams);
  } catch (const std::bad_alloc&) {
    constexpr char kMessage[] = "regprune-check: cannot allocate memory\n";
    [[maybe_unused]] auto written = ::write(streams.error, kMessage, sizeof kMessage - 1);
    return kExitUsage;
  }
}

}  // namespace regprune::check
