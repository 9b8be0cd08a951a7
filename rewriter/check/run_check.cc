#include "run_check.h"

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "check_options.h"
#include "check_report.h"
#include "diagnostics_copy.h"
#include "diff_pager.h"
#include "file_errors.h"
#include "file_search.h"
#include "link_target_path.h"
#include "ordered_jobs.h"
#include "program_body.h"
#include "progress.h"
#include "read_rule_file.h"
#include "report_output.h"
#include "rule_file_check.h"
#include "temporary_file.h"
#include "text_check.h"
#include "text_escaping.h"
#include "unified_diff.h"
#include "unused_rules.h"
#include "usage_words.h"

namespace regprune::check {
namespace {

using common::OutputSink;
using common::ProgramArguments;
using common::Streams;

// A message of the program itself, on its standard error at once, as one
// line: a path in it cannot break the line or reach the terminal.
void Say(OutputSink& sink, std::string_view text) {
  std::string line = "regprune-check: ";
  common::AppendCEscapes(line, text, /*quote_and_backslash=*/false);
  line += '\n';
  (void)sink.Write(line);
}


// git's rule: colour on a terminal, unless NO_COLOR is set or the terminal
// is dumb; always and never as asked.
bool DiffInColor(ColorChoice choice, const common::EnvironmentLookup& environment,
                 const OutputSink& output) {
  if (choice != ColorChoice::kAuto) return choice == ColorChoice::kAlways;
  const auto no_color = environment("NO_COLOR");
  const auto term = environment("TERM");
  return output.Terminal().has_value() && !(no_color && !no_color->empty()) &&
         !(term && *term == "dumb");
}

// The files of the run: those named (or listed), directories walked. A link
// named is followed, and its file goes by the target's own path; a link in a
// list (git ls-files lists them as files) is passed over, as the walk passes
// them over, since its target is either listed too or outside the tree.
// Explicit suffixes choose from a list as from a directory; without them a
// list is taken whole.
Result<files::FileWalk> WalkOfRun(const CheckOptions& options, files::FileSystem& file_system,
                                  files::GitFiles* git) {
  const files::WalkOptions walk{.git = options.no_ignore ? nullptr : git};
  std::vector<files::FoundFile> named;
  if (!options.files0_from) {
    for (const std::string& path : options.paths) {
      named.push_back({LinkTargetPath(path, file_system), std::nullopt});
    }
  } else {
    auto list = files::ReadFileList(*options.files0_from, file_system);
    if (!list.ok()) return Error{"cannot read the list of files: " + list.error().text};
    for (files::FoundFile& listed : files::SplitFileList(list.value())) {
      if (listed.error) {
        named.push_back(std::move(listed));
      } else if (file_system.SymbolicLinkTarget(listed.path)) {
        listed.passed_over = "a symbolic link in a list";
        named.push_back(std::move(listed));
      } else if (!options.suffixes_given || files::EndsInSuffix(listed.path, options.suffixes) ||
                 file_system.IsDirectory(listed.path)) {
        named.push_back(std::move(listed));
      }
    }
  }
  auto started = files::FileWalk::Start(std::move(named), options.suffixes, file_system, walk);
  if (!started.ok()) return Error{started.error().text};
  return std::move(started.value());
}

// The rule file of the run, read and checked; its rules compiled once.
struct LoadedRules {
  std::string path;
  CheckedRuleFile checked;
};

Result<LoadedRules> LoadRules(const CheckOptions& options,
                              const common::EnvironmentLookup& environment,
                              files::FileSystem& file_system) {
  auto rule_file = ReadChosenRuleFile(options.rules, environment, file_system);
  if (!rule_file.ok()) return Error{PrefixedError(kReadRuleFileError, rule_file.error())};
  LoadedRules loaded{std::move(rule_file.value().path), CheckRuleFile(rule_file.value().bytes)};
  if (auto hint = SourceInsteadOfRules(loaded.path, rule_file.value().bytes,
                                       loaded.checked.rules.has_value())) {
    loaded.checked.diagnostics.insert(loaded.checked.diagnostics.begin(), std::move(*hint));
  }
  return loaded;
}

// What a run does with each file it found, decided in walk order before any
// file is checked or written, so that the threads change nothing about it.
enum class FileRole {
  kCheck,
  /// The same directory entry met again ("a.cu", "./a.cu"): checked once.
  /// Another hard link is another name, which regprune ports as well (the
  /// replacement of one name leaves the other with the old bytes).
  kMetBefore,
};

// One walk meets each entry once; only several PATHs, or a list, can name
// one twice, and only then is each file's entry looked up, as the walk finds
// it.
class RepeatedEntries {
 public:
  RepeatedEntries(bool may_repeat, files::FileSystem& file_system)
      : may_repeat_(may_repeat), file_system_(file_system) {}

  FileRole RoleOf(const files::FoundFile& file) {
    if (!may_repeat_ || file.error || file.passed_over) return FileRole::kCheck;
    std::optional<files::EntryIdentity> entry = file_system_.IdentifyEntry(file.path);
    if (entry &&
        !seen_.emplace(entry->directory.device, entry->directory.inode, entry->name).second) {
      return FileRole::kMetBefore;
    }
    return FileRole::kCheck;
  }

 private:
  bool may_repeat_;
  files::FileSystem& file_system_;
  std::set<std::tuple<dev_t, ino_t, std::string>> seen_;
};

// A file as the walk found it, with what the run does with it.
struct WalkedFile {
  files::FoundFile file;
  FileRole role = FileRole::kCheck;
};

// What checking one file came to, on whichever thread checked it.
struct FileOutcome {
  /// Met before: not checked again, not reported.
  bool skipped = false;
  /// Why the file was not checked, reported in its place.
  std::optional<std::string> passed_over;
  std::optional<std::string> error;
  /// The file's bytes, kept while the report needs them.
  std::string text;
  TextCheck check;
  /// With --diff: the file's part of it; with --name-only, its name.
  std::string diff;
  /// The file's part of the report, formatted on the thread that checked
  /// it (see kMostCutsFormattedByWorker).
  std::optional<std::string> report;
  bool written = false;
  /// Memory ran out while the file was checked: its error, once reported.
  bool out_of_memory = false;
};

// What every file of a run is checked with.
struct FileCheckSettings {
  const CompiledRules& rules;
  bool diff = false;
  bool color = false;
  bool write = false;
  bool name_only = false;
  /// The rule file is no file to rewrite, whatever a walk meets.
  std::optional<files::FileIdentity> rule_file;
  /// The cuts are reported, so the text is kept for them.
  bool report_cuts = true;
  /// The report's form: JSON, or lines for a person with or without cuts.
  bool json = false;
  bool person_cuts = true;
  /// Where the run is in a git work tree: the diff names files from its
  /// top, as git diff does, so that git apply applies it here.
  std::optional<files::WorkTreePlace> place;
};

// The path a file goes by in the diff.
std::string DiffPath(const std::string& path, const FileCheckSettings& settings) {
  if (!settings.place) return path;
  return files::PathFromTop(*settings.place, path).value_or(path);
}

// Puts the rewritten text of a file that changed in its place.
void WriteRewritten(const files::FoundFile& file, FileOutcome& outcome,
                    files::FileSystem& file_system) {
  auto written =
      file.below
          ? file_system.ReplaceFileContentsBelow(*file.below, file.path, *outcome.check.rewritten)
          : file_system.ReplaceFileContents(file.path, *outcome.check.rewritten);
  if (written.ok()) {
    outcome.written = true;
  } else {
    outcome.error = PrefixedError(kWriteFileError, written.error());
  }
}

// A file's part of the report, in the form of the run's report.
void ReportFile(const files::FoundFile& file, const FileOutcome& outcome,
                const FileCheckSettings& settings, CheckReport& report,
                const std::function<void()>& drain) {
  report.FileStarted(file.path);
  if (settings.report_cuts) ReportCuts(outcome.text, outcome.check, settings.rules, report, drain);
  report.FileEnded(outcome.error);
  drain();
}

// Formatting a file's report where it was checked spreads that work over
// the threads; a file with more cuts than this is reported by the main
// thread piece by piece instead, so that its report is never held whole.
constexpr std::size_t kMostCutsFormattedByWorker = 4096;

void FormatReport(const files::FoundFile& file, const FileCheckSettings& settings,
                  FileOutcome& outcome) {
  if (outcome.check.cuts.size() > kMostCutsFormattedByWorker) return;
  std::string& text = outcome.report.emplace();
  PersonReport person(text, settings.person_cuts);
  JsonReport machine(text);
  ReportFile(file, outcome, settings, settings.json ? static_cast<CheckReport&>(machine) : person,
             [] {});
  outcome.text = std::string();
}

FileOutcome CheckOneFile(const files::FoundFile& file, FileRole role,
                         const FileCheckSettings& settings, files::FileSystem& file_system) {
  FileOutcome outcome;
  outcome.passed_over = file.passed_over;
  outcome.error = file.error;
  if (outcome.error || outcome.passed_over) return outcome;
  auto read = file.below ? file_system.ReadFileBelow(*file.below, file.path)
                        : file_system.ReadFile(file.path);
  if (!read.ok()) {
    outcome.error = PrefixedError(kReadFileError, read.error());
    return outcome;
  }
  // As sed -i does: what is not a regular file is read, never replaced.
  if (settings.write && !read.value().regular) {
    outcome.error =
        PrefixedError(kWriteFileError, Error{"open " + file.path + ": not a regular file"});
    return outcome;
  }
  if (role == FileRole::kMetBefore) {
    outcome.skipped = true;
    return outcome;
  }
  if (settings.rule_file && read.value().source.file == *settings.rule_file) {
    outcome.passed_over = "it is the rule file";
    return outcome;
  }
  const bool executable = read.value().executable;
  outcome.text = std::move(read.value().bytes);
  outcome.check = CheckText(outcome.text, settings.rules, /*keep_rewritten=*/settings.write);
  outcome.error = outcome.check.error;
  if (!outcome.error && !outcome.check.cuts.empty()) {
    if (settings.diff) {
      AppendUnifiedDiff(outcome.diff, DiffPath(file.path, settings), outcome.text,
                        outcome.check.cuts, settings.color, executable);
    }
    if (settings.write) WriteRewritten(file, outcome, file_system);
    // Quoted as git diff --name-only quotes: a name cannot forge a line.
    if (settings.name_only && !outcome.error) {
      common::AppendGitQuotedName(outcome.diff, file.path);
      outcome.diff += '\n';
    }
  }
  outcome.check.rewritten.reset();
  if (!settings.report_cuts || outcome.check.cuts.empty()) outcome.text = std::string();
  FormatReport(file, settings, outcome);
  return outcome;
}

// Memory that runs out while one file is checked costs that file only.
FileOutcome CheckOneFileOrFail(const files::FoundFile& file, FileRole role,
                               const FileCheckSettings& settings, files::FileSystem& file_system) {
  try {
    return CheckOneFile(file, role, settings, file_system);
  } catch (const std::bad_alloc&) {
    // Saying so takes memory too: the main thread says it.
    FileOutcome failed;
    failed.out_of_memory = true;
    return failed;
  }
}

// The threads a run checks with: as asked, or one per processor, and
// never more than the temporary files that may exist at once.
// and never more than the limits on open files and on address space leave
// room for.
unsigned JobsOfRun(const CheckOptions& options) {
  constexpr unsigned kMostJobs = 256;
  static_assert(kMostJobs <= files::kMostTemporaryFiles);
  return std::min({options.jobs.value_or(ProcessorsAvailable()), kMostJobs,
                   JobsTheOpenFileLimitAllows(), JobsTheAddressSpaceAllows()});
}

// The totals of a run, file after file in walk order.
struct RunTally {
  std::vector<RuleTally> rules;
  RunTotals totals;
};

void TallyFile(const FileOutcome& outcome, RunTally& tally) {
  ++tally.totals.files;
  if (outcome.error) ++tally.totals.failed;
  if (outcome.written) ++*tally.totals.written;
  if (outcome.check.error || outcome.check.tallies.empty()) return;
  for (std::size_t r = 0; r < tally.rules.size(); ++r) {
    const RuleTally& file = outcome.check.tallies[r];
    tally.rules[r].selected += file.selected;
    tally.rules[r].cuts += file.cuts;
    tally.rules[r].bytes += file.bytes;
    tally.totals.cuts += file.cuts;
    tally.totals.bytes += file.bytes;
  }
  if (!outcome.check.cuts.empty()) ++tally.totals.changed;
}

// The exit status, from what was found in the rule file and the files.
int ExitStatus(const CheckOptions& options, bool wrote_as_asked, bool findings, bool errors,
               const RunTotals& totals) {
  if (!wrote_as_asked) return kExitUsage;
  errors = errors || totals.failed != 0;
  if (options.exit_code) {
    if (errors) return kExitUsage;
    return totals.changed != 0 ? kExitFindings : kExitClean;
  }
  return findings || totals.failed != 0 ? kExitFindings : kExitClean;
}

// Where a run's report, diff and progress go. With --diff the diff alone
// goes to standard output (with --name-only the names), the report (short
// without its cuts) to standard error at the end; with --json the document,
// and its diagnostics as lines on standard error; otherwise the report goes
// to standard output as it grows. So the diagnostics are on standard error
// whenever standard output carries something for a program to read.
class RunOutputs {
 public:
  RunOutputs(const CheckOptions& options, Streams streams)
      : changes_alone_(options.diff || options.name_only),
        stdout_output_(streams.output),
        stderr_output_(streams.error),
        person_(out_, /*cuts=*/!changes_alone_),
        machine_(out_),
        machine_with_copy_(machine_, diagnostics_),
        report_(options.json ? static_cast<CheckReport&>(machine_with_copy_) : person_),
        progress_(streams.error),
        progress_shares_stdout_(progress_.SharesTerminalWith(streams.output)) {}

  CheckReport& report() { return report_; }
  Progress& progress() { return progress_; }
  bool changes_alone() const { return changes_alone_; }

  /// Writes the report so far once it has grown past a piece.
  void Drain() {
    stderr_output_.Write(diagnostics_);
    if (changes_alone_) return;
    if (progress_shares_stdout_ && out_.size() >= (1 << 16)) progress_.Erase();
    report_output().Drain(out_);
  }
  /// Adds a file's part of the diff (or its name).
  void AddDiff(const std::string& part) {
    diff_ += part;
    if (progress_shares_stdout_ && diff_.size() >= (1 << 16)) progress_.Erase();
    stdout_output_.Drain(diff_);
  }
  /// Takes the progress line away and writes what is left; the errno value
  /// of the first failed write, if one did.
  std::optional<int> Finish() {
    progress_.Erase();
    stdout_output_.Write(diff_);
    report_output().Write(out_);
    stderr_output_.Write(diagnostics_);
    for (const ReportOutput* output : {&stdout_output_, &stderr_output_}) {
      if (output->failed()) return output->error_number();
    }
    return std::nullopt;
  }

 private:
  ReportOutput& report_output() { return changes_alone_ ? stderr_output_ : stdout_output_; }

  const bool changes_alone_;
  ReportOutput stdout_output_;
  ReportOutput stderr_output_;
  std::string out_;
  std::string diff_;  // or the names
  // With --json, the diagnostics in the person form too, for standard error.
  std::string diagnostics_;
  PersonReport person_;
  JsonReport machine_;
  DiagnosticsCopy machine_with_copy_;
  CheckReport& report_;
  Progress progress_;
  const bool progress_shares_stdout_;
};

// What the rule file's diagnostics say of the run: whether there are
// findings, and whether one fails the --exit-code gate (an error, or a
// finding that leaves a rule cutting nothing, which would pass a tree the
// rules never touched).
struct RuleFileVerdict {
  bool findings = false;
  bool errors = false;
};

RuleFileVerdict VerdictOf(const std::vector<Diagnostic>& diagnostics) {
  RuleFileVerdict verdict;
  for (const Diagnostic& d : diagnostics) {
    verdict.findings = verdict.findings || d.severity != Severity::kNote;
    verdict.errors = verdict.errors || d.severity == Severity::kError || d.idles_rule;
  }
  return verdict;
}

// --help or --version on standard output.
int WriteHelpOrVersion(const CheckOptions& options, Streams streams) {
  ReportOutput output(streams.output);
  std::string text =
      options.help ? CheckHelp()
                   : std::string("regprune-check (regprune) ") + REGPRUNE_CHECK_VERSION + "\n";
  output.Write(text);
  if (!output.failed()) return kExitClean;
  Say(streams.error, common::CannotWriteReport(output.error_number()));
  return kExitUsage;
}

// The totals before any file: none for each rule, and none written when
// --write was asked.
RunTally EmptyTally(const CheckedRuleFile& checked, const CheckOptions& options) {
  RunTally tally;
  tally.rules.resize(checked.rules ? checked.rules->size() : 0);
  if (options.write) tally.totals.written = 0;
  return tally;
}

// Checks every file, on the run's threads while the walk still finds them,
// and reports and tallies each in walk order.
void CheckFiles(files::FileWalk& walk, RepeatedEntries& repeated, const FileCheckSettings& settings,
                unsigned jobs, files::FileSystem& file_system, RunOutputs& outputs,
                RunTally& tally) {
  auto drain = [&] { outputs.Drain(); };
  std::atomic<std::size_t> found{0};
  std::size_t taken = 0;
  RunInOrder<WalkedFile, FileOutcome>(
      jobs,
      [&]() -> std::optional<WalkedFile> {
        std::optional<files::FoundFile> file = walk.Next();
        if (!file) return std::nullopt;
        found.fetch_add(1, std::memory_order_relaxed);
        const FileRole role = repeated.RoleOf(*file);
        return WalkedFile{std::move(*file), role};
      },
      [&](const WalkedFile& walked) {
        return CheckOneFileOrFail(walked.file, walked.role, settings, file_system);
      },
      [&](WalkedFile& walked, FileOutcome& outcome) {
        outputs.progress().Update(taken++, found.load(std::memory_order_relaxed));
        if (outcome.out_of_memory) outcome.error = "cannot allocate memory";
        if (outcome.skipped) return;
        if (outcome.passed_over) {
          outputs.report().PassedOver(walked.file.path, *outcome.passed_over);
          drain();
          return;
        }
        TallyFile(outcome, tally);
        if (outcome.report) {
          outputs.report().AppendFile(*outcome.report);
          drain();
        } else {
          ReportFile(walked.file, outcome, settings, outputs.report(), drain);
        }
        if (!outcome.diff.empty()) outputs.AddDiff(outcome.diff);
      });
}

// The end of the report: what each rule did, the rules that selected
// nothing, and the run's totals when files were given.
void ReportSummary(const CheckedRuleFile& checked, const RunTally& tally, bool files_given,
                   CheckReport& report) {
  std::vector<RuleSummary> summary;
  for (std::size_t r = 0; r < tally.rules.size(); ++r) {
    summary.push_back({r + 1, checked.positions[r].rule.line, tally.rules[r],
                       r < checked.examples.size() ? checked.examples[r] : ExampleTally{}});
  }
  // A rule that does not compile selects nothing anywhere: its error says so.
  if (files_given && checked.compiles) {
    report.RunDiagnostics(
        UnusedRuleWarnings(summary, tally.totals.files - tally.totals.failed, checked.diagnostics));
  }
  report.Summary(summary, files_given ? std::optional(tally.totals) : std::nullopt);
}

// Where no RULES was given and the file the variables name cannot be read,
// the path in the error was built from what is set, maybe from nothing: the
// way on, with the usage.
void SayTheWayToARuleFile(const common::EnvironmentLookup& environment, OutputSink& error) {
  const auto set = [&](std::string_view name) {
    const auto value = environment(name);
    return value && !value->empty();
  };
  std::string text = "no rule file: give RULES, or set RIVO_PATH (for RIVO_PATH/bin/"
                     "conf_regex.yaml) or VELA_PATH (for VELA_PATH/tools/tidegate/bin/"
                     "conf_regex.yaml)";
  if (!set("RIVO_PATH") && !set("VELA_PATH")) text += "; neither is set";
  Say(error, text);
  (void)error.Write(std::string(kCheckUsage) + common::TryHelpLine("regprune-check"));
}

// The options of the run; a usage error is said, with the usage.
std::optional<CheckOptions> ReadOptions(ProgramArguments arguments, OutputSink& error) {
  auto parsed = ParseCheckOptions(arguments);
  if (parsed.ok()) return std::move(parsed.value());
  Say(error, parsed.error().text);
  (void)error.Write(std::string(kCheckUsage) + common::TryHelpLine("regprune-check"));
  return std::nullopt;
}

// Ends the pager, if one was started, once the run has written everything.
struct PagerEnd {
  DiffPager* pager = nullptr;
  ~PagerEnd() {
    if (pager) pager->Finish();
  }
};

int CheckWith(const CheckOptions& options, const LoadedRules& loaded, Result<files::FileWalk>& walk,
              const common::EnvironmentLookup& environment, files::FileSystem& file_system,
              files::GitFiles* git, Streams streams, DiffPager* pager);

int Check(ProgramArguments arguments, const common::EnvironmentLookup& environment,
          files::FileSystem& file_system, files::GitFiles* git, Streams streams,
          DiffPager* pager) {
  const std::optional<CheckOptions> read = ReadOptions(arguments, streams.error);
  if (!read) return kExitUsage;
  const CheckOptions& options = *read;
  if (options.help || options.version) return WriteHelpOrVersion(options, streams);

  // git lists the work tree while the rules compile: on a large tree each
  // takes tens of milliseconds. Without a thread to be had, one after the
  // other.
  std::optional<Result<files::FileWalk>> started;
  std::exception_ptr start_failure;
  auto start_walk = [&] {
    try {
      started.emplace(WalkOfRun(options, file_system, git));
    } catch (...) {
      start_failure = std::current_exception();
    }
  };
  {
    std::jthread lister;
    try {
      lister = std::jthread(start_walk);
    } catch (const std::exception&) {
    }
    auto loaded_rules = LoadRules(options, environment, file_system);
    if (lister.joinable()) {
      lister.join();
    } else {
      start_walk();
    }
    if (start_failure) std::rethrow_exception(start_failure);
    if (!loaded_rules.ok()) {
      Say(streams.error, loaded_rules.error().text);
      if (!options.rules) SayTheWayToARuleFile(environment, streams.error);
      return kExitUsage;
    }
    return CheckWith(options, loaded_rules.value(), *started, environment, file_system, git,
                     streams, pager);
  }
}

// The run, once the rules are loaded and the walk started.
int CheckWith(const CheckOptions& options, const LoadedRules& loaded, Result<files::FileWalk>& walk,
              const common::EnvironmentLookup& environment, files::FileSystem& file_system,
              files::GitFiles* git, Streams streams, DiffPager* pager) {
  const std::string& rules_path = loaded.path;
  const CheckedRuleFile& checked = loaded.checked;

  if (!walk.ok()) {
    Say(streams.error, walk.error().text);
    return kExitUsage;
  }
  for (const std::string& note : walk.value().notes()) Say(streams.error, note);

  // On a terminal --diff goes through the pager, and standard error with it
  // where that is the terminal too, as git does; colour is decided by the
  // terminal beneath.
  common::OutputSink* paged = nullptr;
  if (auto command = pager ? PagerCommand(options, environment, streams.output) : std::nullopt) {
    paged = pager->Start(*command);
  }
  const PagerEnd pager_end{paged ? pager : nullptr};
  const Streams run_streams =
      paged ? Streams{*paged, streams.error.Terminal() ? *paged : streams.error} : streams;

  RunOutputs outputs(options, run_streams);
  const RuleFileVerdict verdict = VerdictOf(checked.diagnostics);
  outputs.report().RuleFile(rules_path, checked.diagnostics);
  outputs.Drain();

  // Every expression compiles before anything is written, or nothing is.
  const bool write = options.write && checked.rules && checked.compiles;
  if (options.write && !write) {
    Say(run_streams.error,
        "nothing is written: the rule file does not decode, or an expression in it does not "
        "compile");
  }

  RunTally tally = EmptyTally(checked, options);
  // A rule file that does not decode lets regprune run on nothing.
  if (checked.rules) {
    const FileCheckSettings settings{
        *checked.compiled,
        options.diff,
        options.diff && DiffInColor(options.color, environment, streams.output),
        write,
        options.name_only,
        file_system.Identify(rules_path),
        /*report_cuts=*/options.json || !outputs.changes_alone(),
        options.json,
        /*person_cuts=*/!outputs.changes_alone(),
        options.diff && git ? git->CurrentPlace() : std::nullopt};
    RepeatedEntries repeated(options.files0_from || options.paths.size() > 1, file_system);
    CheckFiles(walk.value(), repeated, settings, JobsOfRun(options), file_system, outputs, tally);
  }

  const bool files_given = !options.paths.empty() || options.files0_from;
  ReportSummary(checked, tally, files_given, outputs.report());
  if (std::optional<int> failure = outputs.Finish()) {
    Say(run_streams.error, common::CannotWriteReport(*failure));
    return kExitUsage;
  }
  return ExitStatus(options, !options.write || write, verdict.findings, verdict.errors,
                    tally.totals);
}

}  // namespace

int RunRegpruneCheck(ProgramArguments arguments, const common::EnvironmentLookup& environment,
                     files::FileSystem& files, Streams streams, files::GitFiles* git,
                     DiffPager* pager) {
  // Memory that runs out while one file is checked costs that file only (see
  // CheckOneFileOrFail); anywhere else the run cannot go on, but it says so.
  return common::RunProgramBody("regprune-check", streams.error, kExitUsage, [&] {
    return Check(arguments, environment, files, git, streams, pager);
  });
}

}  // namespace regprune::check
