// portico-check: tells, before an application runs, what libportico.so will
// do with each CUDA name the application and its libraries import.
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check_report.h"
#include "dependency_walk.h"
#include "entry_table.h"
#include "file_access.h"
#include "library_search.h"
#include "linker_cache.h"
#include "report_format.h"

namespace {

using namespace portico_check;

constexpr char kUsage[] =
    "usage: portico-check [--halyard LIB] [--json] [--no-deps] FILE...\n"
    "       portico-check --version\n";
constexpr char kLinkerCache[] = "/etc/ld.so.cache";
constexpr uint64_t kMaxLinkerCacheSize = uint64_t{64} << 20;

struct Options {
  std::optional<std::string> halyard;
  bool json = false;
  bool follow = true;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_done || arg == "-" || !arg.starts_with("-")) {
      options.files.emplace_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--no-deps") {
      options.follow = false;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--halyard") {
      if (++i == argc) {
        std::fputs("portico-check: --halyard needs a library\n", stderr);
        return std::nullopt;
      }
      options.halyard = argv[i];
    } else if (arg.starts_with("--halyard=")) {
      options.halyard = std::string(arg.substr(10));
    } else {
      std::fprintf(stderr, "portico-check: unknown option %s\n", EscapeControlBytes(arg).c_str());
      return std::nullopt;
    }
  }
  if (!options.help && !options.version && options.files.empty()) {
    std::fputs("portico-check: no FILE given\n", stderr);
    return std::nullopt;
  }
  return options;
}

// Address space set aside so that when an allocation fails there is room to
// throw, name the file and go on: without it the exception itself cannot be
// allocated and the process aborts.
constexpr size_t kReserveSize = size_t{256} << 10;
void* reserve = nullptr;

void AcquireReserve() {
  if (reserve == nullptr) reserve = std::malloc(kReserveSize);
}

void OnAllocationFailure() {
  if (reserve != nullptr) {
    std::free(reserve);
    reserve = nullptr;
    throw std::bad_alloc();
  }
  static constexpr char kMessage[] = "portico-check: cannot allocate memory\n";
  if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
    // Nothing is left to tell it with.
  }
  _exit(2);
}

void Complain(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "portico-check: %s: %s\n", EscapeControlBytes(path).c_str(),
               EscapeControlBytes(reason).c_str());
}

LibrarySearch SystemLibrarySearch(bool follow) {
  LibrarySearch search;
  search.default_folders = DefaultLibraryFolders();
  if (const char* path = std::getenv("LD_LIBRARY_PATH"); path != nullptr && *path != '\0') {
    search.library_path = SplitSearchPath(path, true);
  }
  struct stat status;
  const bool multiarch = stat("/usr/lib/x86_64-linux-gnu", &status) == 0 && S_ISDIR(status.st_mode);
  const auto* platform = reinterpret_cast<const char*>(getauxval(AT_PLATFORM));
  search.tokens = LinkerTokenValues(multiarch, platform != nullptr ? platform : "");
  if (!follow) return search;
  Result<std::string> file = ReadSmallFile(kLinkerCache, kMaxLinkerCacheSize);
  if (!file.ok()) {
    if (!file.error().not_found)
      Complain(kLinkerCache, file.error().text + "; searching without it");
    return search;
  }
  Result<LinkerCache> cache = ParseLinkerCache(file.value());
  if (cache.ok()) {
    search.cache = std::move(cache.value());
  } else {
    Complain(kLinkerCache, cache.error().text + "; searching without it");
  }
  return search;
}

// Writes the report; the reason when it cannot.
std::optional<std::string> WriteReport(const std::string& out) {
  errno = 0;
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    return errno != 0 ? std::strerror(errno) : "write error";
  }
  return std::nullopt;
}

int Run(int argc, char** argv) {
  std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options->help || options->version) {
    const std::string text =
        options->help ? kUsage : std::string("portico-check ") + PORTICO_CHECK_VERSION + "\n";
    if (std::optional<std::string> failure = WriteReport(text)) {
      std::fprintf(stderr, "portico-check: cannot write: %s\n", failure->c_str());
      return 2;
    }
    return 0;
  }

  std::optional<std::set<std::string>> halyard_names;
  if (options->halyard) {
    Result<ElfObject> halyard = ReadObjectFile(*options->halyard);
    if (!halyard.ok()) {
      Complain(*options->halyard, halyard.error().text);
      return 2;
    }
    halyard_names.emplace(halyard.value().defined.begin(), halyard.value().defined.end());
  }

  const LibrarySearch search = SystemLibrarySearch(options->follow);
  const EntryIndex index;
  std::vector<FileReport> reports;
  std::vector<FileError> errors;
  bool unreadable = false;
  bool unchecked = false;
  for (const std::string& path : options->files) {
    // A file whose closure does not fit in memory is one file unchecked; the
    // others may well fit.
    AcquireReserve();
    try {
      Result<ElfObject> object = ReadObjectFile(path);
      if (!object.ok()) {
        Complain(path, object.error().text);
        errors.push_back({path, object.error().text});
        unreadable = true;
        continue;
      }
      DependencyClosure closure =
          WalkDependencies(path, FolderOf(RealPath(path)), std::move(object.value()),
                           options->follow, search, ReadObjectFile);
      reports.push_back(ReportFile(path, closure, index, halyard_names));
    } catch (const std::bad_alloc&) {
      Complain(path, "cannot allocate memory");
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
          Complain(library.name, "not usable: " + rejected);
        }
      }
    }
  }
  const std::string out =
      options->json ? FormatJson(reports, errors) : FormatText(reports, options->halyard);
  if (std::optional<std::string> failure = WriteReport(out)) {
    std::fprintf(stderr, "portico-check: cannot write the report: %s\n", failure->c_str());
    return 2;
  }
  if (unreadable) return 2;
  if (unchecked) return 1;
  return ExitStatus(Summarise(reports));
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(OnAllocationFailure);
  AcquireReserve();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("portico-check: cannot allocate memory\n", stderr);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "portico-check: %s\n", failure.what());
  }
  return 2;
}
