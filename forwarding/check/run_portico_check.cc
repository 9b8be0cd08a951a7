/*
 * Runs one portico-check from parsed arguments to an exit status. Check reads the options, then
 * reads any --halyard library, and then takes one of three paths: help or version, a scan of
 * source trees, or an object check. The object check builds one library search, checks every
 * FILE's dependency closure against a runtime library, and formats all results into one report.
 * Diagnostics go to standard error as they are met, but the report is written only once, at the
 * end. CheckObjects catches bad_alloc for each file, so the exit status weighs unreadable files,
 * files that did not fit in memory, and the summary of the reports.
 */
#include "run_portico_check.h"

#include <new>
#include <set>
#include <vector>

#include "allocation_reserve.h"
#include "dependency_walk.h"
#include "entry_table.h"
#include "exit_status.h"
#include "library_search.h"
#include "linker_cache.h"
#include "object_report.h"
#include "option_reader.h"
#include "program_body.h"
#include "report_format.h"
#include "run_source_check.h"
#include "runtime_library.h"
#include "usage_words.h"

namespace portico::check {
namespace {

using common::OutputSink;
using common::ProgramArguments;
using common::Streams;

// Every diagnostic passes through here, directly or through Complain, so each one gets the same
// program prefix and exactly one newline. A failed write to standard error is dropped.
void Say(OutputSink& err, const std::string& text) {
  (void)err.Write("portico-check: " + text + "\n");
}

constexpr char kUsage[] =
    "usage: portico-check [--halyard LIB] [--json] [--no-deps] FILE...\n"
    "       portico-check --source [--halyard LIB] [--json] [--default-stream MODE] PATH...\n"
    "       portico-check --help | --version\n";

constexpr char kOptions[] =
    "  --halyard LIB  check the counterparts against LIB, not the libhalyard.so found for FILE\n"
    "  --json         write one JSON object instead of text\n"
    "  --no-deps      read FILE alone: not the libraries it needs, nor libhalyard.so\n"
    "  --source       read PATHs as C, C++ and CUDA sources and trees: each CUDA call's verdict\n"
    "  --default-stream MODE\n"
    "                 the sources are built with nvcc's --default-stream MODE: per-thread,\n"
    "                 legacy or null\n"
    "  --help, -h     print this help and exit\n"
    "  --version      print the version and exit\n";


// per_thread_stream alone cannot tell "legacy" or "null" from no --default-stream at all, because
// all three leave it false. default_stream_given records that the option was present so it can be
// refused outside --source.
struct Options {
  std::optional<std::string> halyard;
  bool json = false;
  bool follow = true;
  /// The FILEs are source files and trees, not objects.
  bool source = false;
  SourceOptions source_options;
  bool default_stream_given = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

enum OptionId { kHalyard, kJson, kNoDeps, kSource, kDefaultStream, kHelp, kVersion };

// --halyard and --default-stream are the only kRequired entries, and they are the only cases in
// ParseOptions that dereference item->value. -h and --help share kHelp.
constexpr common::OptionDefinition kOptionDefinitions[] = {
    {"--halyard", kHalyard, common::OptionValue::kRequired},
    {"--json", kJson},
    {"--no-deps", kNoDeps},
    {"--source", kSource},
    {"--default-stream", kDefaultStream, common::OptionValue::kRequired},
    {"--help", kHelp},
    {"-h", kHelp},
    {"--version", kVersion},
};

// Stops at the first bad item, and a repeated option overwrites the earlier one: with --halyard a
// --halyard b, b is used. The cross-option checks run after every item is read, so "--no-deps
// --source" and "--source --no-deps" are both refused.
std::optional<Options> ParseOptions(ProgramArguments arguments, OutputSink& err) {
  using Kind = common::CommandLineItem::Kind;
  Options options;
  common::OptionReader reader(arguments, kOptionDefinitions);
  while (std::optional<common::CommandLineItem> item = reader.Next()) {
    switch (item->kind) {
      case Kind::kOperand:
        options.files.emplace_back(item->argument);
        continue;
      case Kind::kMissingValue:
        Say(err, common::OptionNeedsValue(item->name));
        return std::nullopt;
      case Kind::kUnwantedValue:
        Say(err, common::OptionTakesNoValue(item->name));
        return std::nullopt;
      case Kind::kUnknownOption:
        // The unknown argument is user text, so its control bytes are escaped before it reaches
        // the terminal.
        Say(err, common::UnknownOption(EscapeControlBytes(item->argument)));
        return std::nullopt;
      case Kind::kOption:
        break;
    }
    switch (item->id) {
      case kHalyard: options.halyard = std::string(*item->value); break;
      case kJson: options.json = true; break;
      case kNoDeps: options.follow = false; break;
      case kSource: options.source = true; break;
      case kDefaultStream:
        // The match is exact, so "Legacy" is refused. Both legacy and null leave per_thread_stream
        // false.
        if (*item->value != "per-thread" && *item->value != "legacy" && *item->value != "null") {
          Say(err, "--default-stream takes per-thread, legacy or null");
          return std::nullopt;
        }
        options.source_options.per_thread_stream = *item->value == "per-thread";
        options.default_stream_given = true;
        break;
      case kHelp: options.help = true; break;
      case kVersion: options.version = true; break;
    }
  }
  // --help and --version need no operand; any other run needs at least one, and the message names
  // PATH or FILE by mode.
  if (!options.help && !options.version && options.files.empty()) {
    Say(err, options.source ? "no PATH given" : "no FILE given");
    return std::nullopt;
  }
  if (options.source && !options.follow) {
    Say(err, "--no-deps is for objects, not --source");
    return std::nullopt;
  }
  if (!options.source && options.default_stream_given) {
    Say(err, "--default-stream is for --source");
    return std::nullopt;
  }
  return options;
}

// An error whose text names its file already, as the file reader's do.
void Complain(OutputSink& err, const Error& error) { Say(err, EscapeControlBytes(error.text)); }

// A text that does not name the file, with the file in front.
void Complain(OutputSink& err, const std::string& path, const std::string& reason) {
  Say(err, EscapeControlBytes(path) + ": " + EscapeControlBytes(reason));
}

// With --no-deps the default folders, LD_LIBRARY_PATH and tokens are still set, but the linker
// cache is not read. A set but empty LD_LIBRARY_PATH counts as unset.
LibrarySearch MakeLibrarySearch(bool follow, const EnvironmentLookup& environment,
                                const CheckSystem& system, OutputSink& err) {
  LibrarySearch search;
  search.default_folders = DefaultLibraryFolders();
  if (std::optional<std::string_view> path = environment("LD_LIBRARY_PATH");
      path && !path->empty()) {
    search.library_path = SplitSearchPath(*path, true);
  }
  search.tokens = system.tokens;
  if (!follow) return search;
  Result<std::string> file = system.read_linker_cache();
  if (!file.ok()) {
    // A missing cache file is normal and is not reported; any other read error is said, and the
    // search goes on without the cache.
    if (!file.error().not_found)
      Say(err, EscapeControlBytes(file.error().text) + "; searching without it");
    return search;
  }
  Result<LinkerCache> cache = ParseLinkerCache(file.value());
  if (cache.ok()) {
    search.cache = std::move(cache.value());
  } else {
    // The parse error does not name the file, so kLinkerCachePath is put in front of it.
    Complain(err, kLinkerCachePath, cache.error().text + "; searching without it");
  }
  return search;
}

// Writes the report to standard output; false, said on standard error,
// when it cannot.
bool WriteReport(const std::string& text, Streams streams) {
  // Write returns an error number, and zero means the whole text was written.
  const int error = streams.output.Write(text);
  if (error != 0) Say(streams.error, common::CannotWriteReport(error));
  return error == 0;
}

// The options of the run; a usage error is said, with the usage.
std::optional<Options> ReadOptions(ProgramArguments arguments, OutputSink& err) {
  std::optional<Options> options = ParseOptions(arguments, err);
  // The specific complaint has already been said by ParseOptions; the usage and the try-help line
  // follow it.
  if (!options) (void)err.Write(std::string(kUsage) + common::TryHelpLine("portico-check"));
  return options;
}

int WriteHelpOrVersion(const Options& options, Streams streams) {
  // If both --help and --version are given, help wins.
  const std::string text = options.help
                               ? std::string(kUsage) + kOptions
                               : std::string("portico-check ") + PORTICO_CHECK_VERSION + "\n";
  return WriteReport(text, streams) ? kExitServed : kExitCannotCheck;
}

// The runtime library --halyard names, if it does; readable false when it
// cannot be read (said on err).
struct GivenLibrary {
  // The default {} means readable with no library, which is the case when --halyard was not given.
  bool readable = true;
  std::optional<RuntimeLibrary> library;
};

GivenLibrary ReadGivenLibrary(const Options& options, const CheckSystem& system,
                              OutputSink& err) {
  if (!options.halyard) return {};
  Result<ElfObject> halyard = system.read_object(*options.halyard);
  if (!halyard.ok()) {
    Complain(err, halyard.error());
    return {false, std::nullopt};
  }
  return {true, GivenRuntimeLibrary(*options.halyard, halyard.value())};
}

// With no --halyard, halyard_names stays an empty optional rather than an empty set, so
// CheckSources is told that no library was named. If the report cannot be written, check.status is
// replaced by kExitCannotCheck.
int CheckSourceTrees(const Options& options, const std::optional<RuntimeLibrary>& given,
                     const CheckSystem& system, Streams streams) {
  // The link stub defines every counterpart, but none of them serves.
  if (given && given->outcome == RuntimeLibrary::Outcome::kLinkStub) {
    // The run stops here with kExitNotServed, before any source is scanned.
    Say(streams.error,
        given->path +
            " is the link stub of libhalyard.so, which answers 34 to every call: give "
            "the runtime library itself");
    return kExitNotServed;
  }
  std::optional<std::set<std::string>> halyard_names;
  if (given) halyard_names = given->defined;
  const SourceCheck check =
      CheckSources(options.files, options.json ? SourceFormat::kJson : SourceFormat::kText,
                   halyard_names, options.source_options, *system.source_files, streams.error,
                   system.source_git.get());
  return WriteReport(check.report, streams) ? check.status : kExitCannotCheck;
}

// What the object checks found: a report per file read, and the files that
// could not be.
struct ObjectChecks {
  std::vector<FileReport> reports;
  std::vector<FileError> errors;
  bool unreadable = false;  // a file could not be read, or is no usable object
  bool unchecked = false;   // a file's closure did not fit in memory
};

// One file: its closure, its runtime library and its verdicts.
void CheckObject(const std::string& path, const Options& options,
                 const std::optional<RuntimeLibrary>& given, const LibrarySearch& search,
                 const EntryIndex& index, const CheckSystem& system, OutputSink& err,
                 ObjectChecks& checks) {
  // A read failure is said on standard error and also kept in errors, so the JSON report lists the
  // file too.
  Result<ElfObject> object = system.read_object(path);
  if (!object.ok()) {
    Complain(err, object.error());
    checks.errors.push_back({path, object.error().text});
    checks.unreadable = true;
    return;
  }
  DependencyClosure closure =
      WalkDependencies(path, FolderOf(system.real_path(path)), std::move(object.value()),
                       options.follow, search, system.read_object);
  // A --halyard library stands for every FILE; without it, each file's own closure is searched for
  // its runtime library.
  std::optional<RuntimeLibrary> runtime =
      given ? given : RuntimeLibraryFor(closure, options.follow, search, system.read_object);
  // The link stub defines every counterpart, but they answer 34: it is
  // reported as the stub, not checked name by name.
  std::optional<std::set<std::string>> halyard_names;
  // Only a kFound outcome lends its names to the verdicts; any other outcome leaves halyard_names
  // empty.
  if (runtime && runtime->outcome == RuntimeLibrary::Outcome::kFound) {
    halyard_names = std::move(runtime->defined);
  }
  // After the move, defined is cleared, so the report keeps the library's outcome and other fields
  // but never its name set.
  if (runtime) runtime->defined.clear();
  FileReport report = ReportFile(path, closure, index, halyard_names);
  report.runtime_library = std::move(runtime);
  checks.reports.push_back(std::move(report));
}

ObjectChecks CheckObjects(const Options& options, const std::optional<RuntimeLibrary>& given,
                          const LibrarySearch& search, const CheckSystem& system,
                          OutputSink& err) {
  // A single EntryIndex is built once and shared by every file.
  const EntryIndex index;
  ObjectChecks checks;
  for (const std::string& path : options.files) {
    // A file whose closure does not fit in memory is one file unchecked; the
    // others may well fit.
    common::AcquireAllocationReserve();
    try {
      CheckObject(path, options, given, search, index, system, err, checks);
    } catch (const std::bad_alloc&) {
      Complain(err, path, "cannot allocate memory");
      checks.errors.push_back({path, "cannot allocate memory"});
      checks.unchecked = true;
    }
  }
  return checks;
}

// The JSON names unresolved libraries only; why a candidate was refused
// goes to standard error.
void SayRefusedCandidates(const std::vector<FileReport>& reports, OutputSink& err) {
  // Called only for --json.
  for (const FileReport& report : reports) {
    for (const UnresolvedLibrary& library : report.unresolved) {
      for (const std::string& rejected : library.rejected) {
        Complain(err, library.name, "not usable: " + rejected);
      }
    }
    if (report.runtime_library) {
      for (const std::string& rejected : report.runtime_library->rejected) {
        Complain(err, kRuntimeLibraryName, "not usable: " + rejected);
      }
    }
  }
}

// Unreadable outranks unchecked, which outranks the summary. For example, one corrupt file plus
// one file too large for memory gives kExitCannotCheck, whatever the other verdicts.
int ObjectsExitStatus(const ObjectChecks& checks) {
  if (checks.unreadable) return kExitCannotCheck;
  if (checks.unchecked) return kExitNotServed;
  return ExitStatus(Summarise(checks.reports));
}

int Check(ProgramArguments arguments, const EnvironmentLookup& environment,
          const CheckSystem& system, Streams streams) {
  const std::optional<Options> options = ReadOptions(arguments, streams.error);
  if (!options) return kExitCannotCheck;
  if (options->help || options->version) return WriteHelpOrVersion(*options, streams);

  // The --halyard library is read before the mode split, so an unreadable one stops both object
  // and source runs.
  const GivenLibrary given = ReadGivenLibrary(*options, system, streams.error);
  if (!given.readable) return kExitCannotCheck;
  if (options->source) return CheckSourceTrees(*options, given.library, system, streams);

  const LibrarySearch search =
      MakeLibrarySearch(options->follow, environment, system, streams.error);
  const ObjectChecks checks = CheckObjects(*options, given.library, search, system, streams.error);
  // The refusals are said before the report is written to standard output.
  if (options->json) SayRefusedCandidates(checks.reports, streams.error);
  // Only JSON carries the list of unreadable files; text takes the --halyard path instead.
  const std::string out = options->json ? FormatJson(checks.reports, checks.errors)
                                        : FormatText(checks.reports, options->halyard);
  // A failed write turns any status into kExitCannotCheck.
  return WriteReport(out, streams) ? ObjectsExitStatus(checks) : kExitCannotCheck;
}

}  // namespace

int RunPorticoCheck(ProgramArguments arguments, const EnvironmentLookup& environment,
                    const CheckSystem& system, Streams streams) {
  // A file that does not fit in memory costs that file only (see Check);
  // anywhere else the run cannot go on, but it says so.
  return common::RunProgramBody("portico-check", streams.error, kExitCannotCheck, [&] {
    return Check(arguments, environment, system, streams);
  });
}

}  // namespace portico::check
