#include "run_portico_check.h"

#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "allocation_reserve.h"
#include "check_report.h"
#include "dependency_walk.h"
#include "entry_table.h"
#include "library_search.h"
#include "linker_cache.h"
#include "option_reader.h"
#include "program_body.h"
#include "runtime_library.h"
#include "report_format.h"
#include "run_source_check.h"

namespace portico::check {
namespace {

using common::OutputSink;
using common::ProgramArguments;
using common::Streams;

void Say(OutputSink& err, const std::string& text) {
  (void)err.Write("portico-check: " + text + "\n");
}

constexpr char kUsage[] =
    "usage: portico-check [--halyard LIB] [--json] [--no-deps] FILE...\n"
    "       portico-check --source [--halyard LIB] [--json] PATH...\n"
    "       portico-check --help | --version\n";

constexpr char kOptions[] =
    "  --halyard LIB  check the counterparts against LIB, not the libhalyard.so found for FILE\n"
    "  --json         write one JSON object instead of text\n"
    "  --no-deps      read FILE alone: not the libraries it needs, nor libhalyard.so\n"
    "  --source       read PATHs as C, C++ and CUDA sources and trees: each CUDA call's verdict\n"
    "  --help, -h     print this help and exit\n"
    "  --version      print the version and exit\n";


struct Options {
  std::optional<std::string> halyard;
  bool json = false;
  bool follow = true;
  /// The FILEs are source files and trees, not objects.
  bool source = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

enum OptionId { kHalyard, kJson, kNoDeps, kSource, kHelp, kVersion };

constexpr common::OptionSpec kOptionSpecs[] = {
    {"--halyard", kHalyard, common::OptionValue::kRequired},
    {"--json", kJson},
    {"--no-deps", kNoDeps},
    {"--source", kSource},
    {"--help", kHelp},
    {"-h", kHelp},
    {"--version", kVersion},
};

std::optional<Options> ParseOptions(ProgramArguments arguments, OutputSink& err) {
  using Kind = common::CommandLineItem::Kind;
  Options options;
  common::OptionReader reader(arguments, kOptionSpecs);
  while (std::optional<common::CommandLineItem> item = reader.Next()) {
    switch (item->kind) {
      case Kind::kOperand:
        options.files.emplace_back(item->argument);
        continue;
      case Kind::kMissingValue:
        Say(err, "--halyard needs a library");
        return std::nullopt;
      case Kind::kUnknownOption:
      case Kind::kUnwantedValue:
        Say(err, "unknown option " + EscapeControlBytes(item->argument));
        return std::nullopt;
      case Kind::kOption:
        break;
    }
    switch (item->id) {
      case kHalyard: options.halyard = std::string(*item->value); break;
      case kJson: options.json = true; break;
      case kNoDeps: options.follow = false; break;
      case kSource: options.source = true; break;
      case kHelp: options.help = true; break;
      case kVersion: options.version = true; break;
    }
  }
  if (!options.help && !options.version && options.files.empty()) {
    Say(err, options.source ? "no PATH given" : "no FILE given");
    return std::nullopt;
  }
  if (options.source && !options.follow) {
    Say(err, "--no-deps is for objects, not --source");
    return std::nullopt;
  }
  return options;
}

void Complain(OutputSink& err, const std::string& path, const std::string& reason) {
  Say(err, EscapeControlBytes(path) + ": " + EscapeControlBytes(reason));
}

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
    if (!file.error().not_found)
      Complain(err, kLinkerCachePath, file.error().text + "; searching without it");
    return search;
  }
  Result<LinkerCache> cache = ParseLinkerCache(file.value());
  if (cache.ok()) {
    search.cache = std::move(cache.value());
  } else {
    Complain(err, kLinkerCachePath, cache.error().text + "; searching without it");
  }
  return search;
}

// Writes the report; the reason when it cannot.
std::optional<std::string> WriteReport(const std::string& text, OutputSink& out) {
  if (const int error = out.Write(text)) return std::strerror(error);
  return std::nullopt;
}

int Check(ProgramArguments arguments, const EnvironmentLookup& environment,
          const CheckSystem& system, Streams streams) {
  OutputSink& err = streams.error;
  OutputSink& standard_output = streams.output;
  std::optional<Options> options = ParseOptions(arguments, err);
  if (!options) {
    (void)err.Write(kUsage);
    return 2;
  }
  if (options->help || options->version) {
    const std::string text =
        options->help ? std::string(kUsage) + kOptions
                      : std::string("portico-check ") + PORTICO_CHECK_VERSION + "\n";
    if (std::optional<std::string> failure = WriteReport(text, standard_output)) {
      Say(err, "cannot write: " + *failure);
      return 2;
    }
    return 0;
  }

  std::optional<RuntimeLibrary> given;
  if (options->halyard) {
    Result<ElfObject> halyard = system.read_object(*options->halyard);
    if (!halyard.ok()) {
      Complain(err, *options->halyard, halyard.error().text);
      return 2;
    }
    given = GivenRuntimeLibrary(*options->halyard, halyard.value());
  }

  if (options->source) {
    // The link stub defines every counterpart, but none of them serves.
    if (given && given->outcome == RuntimeLibrary::Outcome::kLinkStub) {
      Say(err, given->path +
                   " is the link stub of libhalyard.so, which answers 34 to every call: give "
                   "the runtime library itself");
      return 1;
    }
    std::optional<std::set<std::string>> halyard_names;
    if (given) halyard_names = given->defined;
    const SourceCheck check =
        CheckSources(options->files, options->json ? SourceFormat::kJson : SourceFormat::kText,
                     halyard_names, *system.source_files, err, system.source_git.get());
    if (std::optional<std::string> failure = WriteReport(check.report, standard_output)) {
      Say(err, "cannot write the report: " + *failure);
      return 2;
    }
    return check.status;
  }

  const LibrarySearch search = MakeLibrarySearch(options->follow, environment, system, err);
  const EntryIndex index;
  std::vector<FileReport> reports;
  std::vector<FileError> errors;
  bool unreadable = false;
  bool unchecked = false;
  for (const std::string& path : options->files) {
    // A file whose closure does not fit in memory is one file unchecked; the
    // others may well fit.
    common::AcquireAllocationReserve();
    try {
      Result<ElfObject> object = system.read_object(path);
      if (!object.ok()) {
        Complain(err, path, object.error().text);
        errors.push_back({path, object.error().text});
        unreadable = true;
        continue;
      }
      DependencyClosure closure =
          WalkDependencies(path, FolderOf(system.real_path(path)), std::move(object.value()),
                           options->follow, search, system.read_object);
      std::optional<RuntimeLibrary> runtime =
          given ? given
                : RuntimeLibraryFor(closure, options->follow, search, system.read_object);
      // The link stub defines every counterpart, but they answer 34: it is
      // reported as the stub, not checked name by name.
      std::optional<std::set<std::string>> halyard_names;
      if (runtime && runtime->outcome == RuntimeLibrary::Outcome::kFound) {
        halyard_names = std::move(runtime->defined);
      }
      if (runtime) runtime->defined.clear();
      FileReport report = ReportFile(path, closure, index, halyard_names);
      report.runtime_library = std::move(runtime);
      reports.push_back(std::move(report));
    } catch (const std::bad_alloc&) {
      Complain(err, path, "cannot allocate memory");
      errors.push_back({path, "cannot allocate memory"});
      unchecked = true;
    }
  }

  if (options->json) {
    // The JSON names unresolved libraries only; why a candidate was refused
    // goes to standard error.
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
  const std::string out =
      options->json ? FormatJson(reports, errors) : FormatText(reports, options->halyard);
  if (std::optional<std::string> failure = WriteReport(out, standard_output)) {
    Say(err, "cannot write the report: " + *failure);
    return 2;
  }
  if (unreadable) return 2;
  if (unchecked) return 1;
  return ExitStatus(Summarise(reports));
}

}  // namespace

int RunPorticoCheck(ProgramArguments arguments, const EnvironmentLookup& environment,
                    const CheckSystem& system, Streams streams) {
  // A file that does not fit in memory costs that file only (see Check);
  // anywhere else the run cannot go on, but it says so.
  return common::RunProgramBody("portico-check", streams.error, 2, [&] {
    return Check(arguments, environment, system, streams);
  });
}

}  // namespace portico::check
