// The verdicts for one checked file: every CUDA name that the file and the
// libraries it brings in import, what libportico.so does with it and,
// given a runtime library, whether that library defines the counterpart.
//
//   FileReport report = ReportFile(path, closure, index, halyard_names);
//   Summary total = Summarise(reports);
//   int status = ExitStatus(total);
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dependency_walk.h"
#include "entry_table.h"
#include "runtime_library.h"

namespace portico::check {

/// An object that imports a name, with the version it asks for ("" for none).
struct Importer {
  std::string path;
  std::string version;
};

/// One CUDA name and its verdict.
struct ImportReport {
  std::string name;
  EntryVerdict entry;
  std::optional<bool> counterpart_present;  // only with a runtime library, for bound counterparts
  std::vector<Importer> imported_by;
  /// What a user can do about the verdict, when there is more to say: for a
  /// not-supported _v2 name, that its plain name is bound.
  std::string hint;
};

/// What an object shows of CUDA code of its own, by the evidence.
enum class OwnCudaCode {
  /// NVIDIA's runtime built in: many entry points defined, or the driver
  /// library named (the static runtime opens it itself) with some defined
  /// or, stripped of symbols, many entry names in the data (the driver
  /// entries it fetches). Its calls reach that copy, never libportico.so.
  kBuiltIn,
  /// Opens NVIDIA's driver or runtime by name and looks names up there.
  kOpensByName,
  /// Defines a few entry names and looks names up with dlsym: an interposer,
  /// which passes its calls on to the next definition.
  kInterposer,
  /// Defines a few entry names and does not pass them on: those calls end
  /// there.
  kDefinesNames,
};

/// An object of the closure with CUDA code of its own.
struct LinkedInRuntime {
  std::string path;
  int defined_entries = 0;            // entry points of the tables it defines
  std::vector<std::string> examples;  // a few of them, by name
  std::string driver_library;         // the driver library's name in its data, or empty
  std::string runtime_library;        // NVIDIA's runtime's name in its data, or empty
  OwnCudaCode kind = OwnCudaCode::kBuiltIn;
  /// The libraries it opens by name, as the search finds them.
  std::vector<OpenedLibrary> opened;
  /// Whether its calls still reach libportico.so: an interposer's, and those
  /// of an object whose every library opened by name is libportico.so.
  bool served = false;
};

/// An object that fetches entry points at run time (cuGetProcAddress,
/// cudaGetDriverEntryPoint): the pointers it gets come from libhalyard.so's
/// counterpart, past libportico.so's per-name rules.
struct RunTimeFetch {
  std::string path;
  std::vector<std::string> fetchers;        // the fetching entries it imports
  std::vector<std::string> names_in_data;   // entry names in its data it may ask for
};

/// An object that defines this many entry points carries a runtime, not an
/// interposer's few.
inline constexpr int kBuiltInEntries = 32;

/// The CUDA major version libportico.so presents the declarations of.
inline constexpr int kPresentedCudaMajor = 12;

/// Where the package installs libportico.so under the NVIDIA sonames it
/// stands in for (libcuda.so.1, libcudart.so.12), outside the dynamic
/// linker's default search, for LD_LIBRARY_PATH.
inline constexpr char kDropInFolder[] = PORTICO_DROP_IN_FOLDER;

/// The verdicts for one file, ordered by verdict, then by name.
struct FileReport {
  std::string path;
  std::vector<ImportReport> imports;
  /// Needed libraries not found: what they import is not in imports.
  std::vector<UnresolvedLibrary> unresolved;
  /// The CUDA major versions the objects were built against, from the
  /// libcudart.so.N they need and the versions their imports ask for.
  std::set<int> cuda_majors;
  /// For each of cuda_majors, what in the files tells it ("libcudart.so.13").
  std::map<int, std::string> cuda_major_evidence;
  std::vector<LinkedInRuntime> linked_in_runtimes;
  std::vector<RunTimeFetch> run_time_fetches;
  /// The runtime library checked against; unset when none was looked for.
  std::optional<RuntimeLibrary> runtime_library;

  /// Whether every needed library that is walked into was found; NVIDIA's
  /// libraries are not walked into, so one missing fails the run but hides
  /// no import.
  bool complete() const {
    for (const UnresolvedLibrary& library : unresolved) {
      if (!library.nvidia) return false;
    }
    return true;
  }
};

/// Counts of names by verdict, of those whose counterpart is missing, and of
/// needed libraries not found.
struct Summary {
  int forward = 0;
  int redirect = 0;
  int replace = 0;
  int not_supported = 0;
  int not_provided = 0;
  int runtime_internal = 0;
  int missing = 0;
  int libraries_not_found = 0;
  int nvidia_libraries_not_found = 0;  // of libraries_not_found: they hide no import
  int linked_in_runtime = 0;         // objects with CUDA code of their own, not served
  int runtime_library_unusable = 0;  // files whose runtime library is not found or the link stub
};

/// The report of one file. halyard_names, when given, are the names the
/// runtime library defines.
FileReport ReportFile(const std::string& path, const DependencyClosure& closure,
                      const EntryIndex& index,
                      const std::optional<std::set<std::string>>& halyard_names);

Summary Summarise(const FileReport& report);
Summary Summarise(std::span<const FileReport> reports);

/// The major version in a runtime library's name or symbol version
/// ("libcudart.so.13" is 13), if it is one.
std::optional<int> CudartMajor(std::string_view name);

/// 0 when every name is forwarded, redirected or replaced to a present
/// counterpart, every needed library was found, no object carries the
/// runtime itself and the runtime library looked for is a usable one; 1
/// otherwise.
int ExitStatus(const Summary& summary);

}  // namespace portico::check
