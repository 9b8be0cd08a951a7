// portico-check: tells, before an application runs, what libportico.so will
// do with each CUDA name the application and its libraries import.
#include <cstdio>
#include <cstdlib>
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

constexpr char kUsage[] = "usage: portico-check [--halyard LIB] [--json] [--no-deps] FILE...\n";
constexpr char kLinkerCache[] = "/etc/ld.so.cache";

struct Options {
  std::optional<std::string> halyard;
  bool json = false;
  bool follow = true;
  bool help = false;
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
    } else if (arg == "--halyard") {
      if (++i == argc) {
        std::fputs("portico-check: --halyard needs a library\n", stderr);
        return std::nullopt;
      }
      options.halyard = argv[i];
    } else if (arg.starts_with("--halyard=")) {
      options.halyard = std::string(arg.substr(10));
    } else {
      std::fprintf(stderr, "portico-check: unknown option %s\n", argv[i]);
      return std::nullopt;
    }
  }
  if (!options.help && options.files.empty()) {
    std::fputs("portico-check: no FILE given\n", stderr);
    return std::nullopt;
  }
  return options;
}

void Complain(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "portico-check: %s: %s\n", path.c_str(), reason.c_str());
}

LibrarySearch SystemLibrarySearch(bool follow) {
  LibrarySearch search;
  search.default_folders = DefaultLibraryFolders();
  if (const char* path = std::getenv("LD_LIBRARY_PATH"); path != nullptr && *path != '\0') {
    search.library_path = SplitSearchPath(path, true);
  }
  if (!follow) return search;
  Result<MappedFile> file = MappedFile::Open(kLinkerCache);
  if (!file.ok()) {
    if (!file.error().not_found)
      Complain(kLinkerCache, file.error().text + "; searching without it");
    return search;
  }
  const std::span<char> bytes = file.value().bytes();
  Result<LinkerCache> cache = ParseLinkerCache(std::string_view(bytes.data(), bytes.size()));
  if (cache.ok()) {
    search.cache = std::move(cache.value());
  } else {
    Complain(kLinkerCache, cache.error().text + "; searching without it");
  }
  return search;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options->help) {
    std::fputs(kUsage, stdout);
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
  bool unreadable = false;
  for (const std::string& path : options->files) {
    Result<ElfObject> object = ReadObjectFile(path);
    if (!object.ok()) {
      Complain(path, object.error().text);
      unreadable = true;
      continue;
    }
    const DependencyClosure closure =
        WalkDependencies(path, FolderOf(RealPath(path)), std::move(object.value()), options->follow,
                         search, ReadObjectFile);
    reports.push_back(ReportFile(path, closure, index, halyard_names));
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
  if (!reports.empty() || !options->json) {
    const std::string out =
        options->json ? FormatJson(reports) : FormatText(reports, options->halyard);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
      std::fputs("portico-check: cannot write the report\n", stderr);
      return 2;
    }
  }
  if (unreadable) return 2;
  return ExitStatus(Summarise(reports));
}
