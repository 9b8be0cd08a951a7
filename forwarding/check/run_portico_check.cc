#include "run_portico_check.h"

#include <cerrno>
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
#include "runtime_library.h"
#include "report_format.h"
#include "run_source_check.h"

namespace portico_check {
namespace {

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

std::optional<Options> ParseOptions(std::span<const std::string> arguments, std::FILE* err) {
  Options options;
  bool options_done = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view arg = arguments[i];
    if (options_done || arg == "-" || !arg.starts_with("-")) {
      options.files.emplace_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--no-deps") {
      options.follow = false;
    } else if (arg == "--source") {
      options.source = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--halyard") {
      if (++i == arguments.size()) {
        std::fputs("portico-check: --halyard needs a library\n", err);
        return std::nullopt;
      }
      options.halyard = arguments[i];
    } else if (arg.starts_with("--halyard=")) {
      options.halyard = std::string(arg.substr(10));
    } else {
      std::fprintf(err, "portico-check: unknown option %s\n", EscapeControlBytes(arg).c_str());
      return std::nullopt;
    }
  }
  if (!options.help && !options.version && options.files.empty()) {
    std::fputs(options.source ? "portico-check: no PATH given\n" : "portico-check: no FILE given\n",
               err);
    return std::nullopt;
  }
  if (options.source && !options.follow) {
    std::fputs("portico-check: --no-deps is for objects, not --source\n", err);
    return std::nullopt;
  }
  return options;
}

void Complain(std::FILE* err, const std::string& path, const std::string& reason) {
  std::fprintf(err, "portico-check: %s: %s\n", EscapeControlBytes(path).c_str(),
               EscapeControlBytes(reason).c_str());
}

LibrarySearch MakeLibrarySearch(bool follow, const EnvironmentLookup& environment,
                                const CheckSystem& system, std::FILE* err) {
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
std::optional<std::string> WriteReport(const std::string& text, std::FILE* out) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    return errno != 0 ? std::strerror(errno) : "write error";
  }
  return std::nullopt;
}

}  // namespace

int RunPorticoCheck(std::span<const std::string> arguments, const EnvironmentLookup& environment,
                    const CheckSystem& system, std::FILE* standard_output,
                    std::FILE* standard_error) {
  std::FILE* const err = standard_error;
  std::optional<Options> options = ParseOptions(arguments, err);
  if (!options) {
    std::fputs(kUsage, err);
    return 2;
  }
  if (options->help || options->version) {
    const std::string text =
        options->help ? std::string(kUsage) + kOptions
                      : std::string("portico-check ") + PORTICO_CHECK_VERSION + "\n";
    if (std::optional<std::string> failure = WriteReport(text, standard_output)) {
      std::fprintf(err, "portico-check: cannot write: %s\n", failure->c_str());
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
      std::fprintf(err,
                   "portico-check: %s is the link stub of libhalyard.so, which answers 34 to "
                   "every call: give the runtime library itself\n",
                   given->path.c_str());
      return 1;
    }
    std::optional<std::set<std::string>> halyard_names;
    if (given) halyard_names = given->defined;
    const SourceCheck check =
        CheckSources(options->files, options->json ? SourceFormat::kJson : SourceFormat::kText,
                     halyard_names, *system.source_files, err);
    if (std::optional<std::string> failure = WriteReport(check.report, standard_output)) {
      std::fprintf(err, "portico-check: cannot write the report: %s\n", failure->c_str());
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
    AcquireAllocationReserve();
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
    std::fprintf(err, "portico-check: cannot write the report: %s\n", failure->c_str());
    return 2;
  }
  if (unreadable) return 2;
  if (unchecked) return 1;
  return ExitStatus(Summarise(reports));
}

}  // namespace portico_check
