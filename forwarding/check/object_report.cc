/*
 * Turns a DependencyClosure into one FileReport and that report into counts and an exit status.
 * ReportFile gathers every CUDA import name once, with its classification, hint, counterpart flag
 * and importing objects, then collects CUDA major versions with the first evidence for each, and
 * per object a linked-in runtime and a run-time fetch where found. Summarise counts verdicts and
 * problems for one report or adds them over many, and ExitStatus reads only that Summary.
 */
#include "object_report.h"

#include <algorithm>
#include <map>

#include "exit_status.h"

namespace portico::check {
namespace {

std::string_view BoundAs(Verdict verdict) {
  // Only the three bound verdicts have wording; the empty text for the others is how SuffixHint
  // tells that the plain name is not bound.
  switch (verdict) {
    case Verdict::kForward:
      return "forwards";
    case Verdict::kRedirect:
      return "is redirected";
    case Verdict::kReplace:
      return "forwards with one argument replaced";
    default:
      return "";
  }
}

// CUDA's headers map plain names to suffixed ones (cuMemAlloc to
// cuMemAlloc_v2) by macro, so an application can call a suffixed entry that
// answers 801 where the plain one it wrote is bound.
std::string SuffixHint(const std::string& name, const EntryIndex& index) {
  const size_t suffix = name.rfind("_v");
  // The name must end in "_v" followed by one or more digits only: "cuMemAlloc_v2" gives plain
  // "cuMemAlloc", while "cuFoo_v" and "cuFoo_v2x" give no hint.
  if (suffix == std::string::npos || suffix + 2 == name.size()) return "";
  for (size_t i = suffix + 2; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return "";
  }
  const std::string plain = name.substr(0, suffix);
  const std::string_view bound = BoundAs(index.Classify(plain).verdict);
  if (bound.empty()) return "";
  // Runtime names, those starting "cuda", are mapped by the runtime header, the rest by the driver
  // header.
  const char* header = name.starts_with("cuda") ? "cuda_runtime_api.h" : "cuda.h";
  return plain + " " + std::string(bound) + "; the application calls " + name + " because " +
         header + " maps the name";
}

// Names that CUDA 13's headers give calls whose CUDA 12 names differ: a
// program importing one was compiled against the CUDA 13 declarations.
constexpr std::pair<std::string_view, std::string_view> kCuda13Names[] = {
    {"cuCtxCreate_v4", "cuCtxCreate"},
    {"cuGraphAddDependencies_v2", "cuGraphAddDependencies"},
    {"cuGraphGetEdges_v2", "cuGraphGetEdges"},
    {"cuGraphNodeGetDependencies_v2", "cuGraphNodeGetDependencies"},
    {"cuGraphNodeGetDependentNodes_v2", "cuGraphNodeGetDependentNodes"},
    {"cuGraphRemoveDependencies_v2", "cuGraphRemoveDependencies"},
    {"cuMemPrefetchAsync_v2", "cuMemPrefetchAsync"},
    {"cuStreamGetCaptureInfo_v3", "cuStreamGetCaptureInfo"},
    {"cuStreamUpdateCaptureDependencies_v2", "cuStreamUpdateCaptureDependencies"},
};

// How many defined entry names, taken in sorted order, a linked-in runtime report shows as
// examples.
constexpr size_t kLinkedInExamples = 3;

bool Imports(const ObjectImports& object, std::string_view name) {
  return std::any_of(object.imports.begin(), object.imports.end(),
                     [name](const ImportedSymbol& symbol) { return symbol.name == name; });
}

std::optional<LinkedInRuntime> LinkedIn(const ObjectImports& object, const EntryIndex& index) {
  const CudaTraces& traces = object.cuda_traces;
  // kind starts as kBuiltIn only to fill the aggregate; every branch below sets it again.
  LinkedInRuntime runtime{object.path, 0, {}, traces.driver_library, traces.runtime_library,
                          OwnCudaCode::kBuiltIn, object.opened, false};
  std::vector<std::string> entries;
  for (const std::string& name : traces.defined_functions) {
    const Verdict verdict = index.Classify(name).verdict;
    // Names the index does not provide, or marks as runtime-internal, say nothing of a runtime
    // built in.
    if (verdict != Verdict::kNotProvided && verdict != Verdict::kRuntimeInternal) {
      entries.push_back(name);
    }
  }
  const bool opens = !runtime.driver_library.empty() || !runtime.runtime_library.empty();
  if (entries.empty() && !opens) return std::nullopt;
  // The count is taken before the list is cut down to examples, so it stays the full number.
  runtime.defined_entries = static_cast<int>(entries.size());
  std::sort(entries.begin(), entries.end());
  entries.resize(std::min(entries.size(), kLinkedInExamples));
  runtime.examples = std::move(entries);
  // Stripped of its symbols, a runtime built in still holds the names of the
  // driver entries it fetches.
  const auto entry_names_in_data =
      std::count_if(traces.names_in_data.begin(), traces.names_in_data.end(),
                    [&](const std::string& name) {
                      // Unlike defined functions, runtime-internal names found in data do count
                      // here.
                      return index.Classify(name).verdict != Verdict::kNotProvided;
                    });
  // Built in when it defines enough entries itself, or when it traces a driver library and either
  // defines at least one entry or holds enough entry names in data. Otherwise naming a library to
  // open, then importing dlsym or dlvsym, decide the kind in that order.
  if (runtime.defined_entries >= kBuiltInEntries ||
      (!runtime.driver_library.empty() &&
       (runtime.defined_entries > 0 || entry_names_in_data >= kBuiltInEntries))) {
    runtime.kind = OwnCudaCode::kBuiltIn;
  } else if (opens) {
    runtime.kind = OwnCudaCode::kOpensByName;
    // Served only when something was opened and every opened library is libportico.so; nothing
    // opened leaves it unserved.
    runtime.served = !runtime.opened.empty() &&
                     std::all_of(runtime.opened.begin(), runtime.opened.end(),
                                 [](const OpenedLibrary& opened) { return opened.is_portico; });
  } else if (Imports(object, "dlsym") || Imports(object, "dlvsym")) {
    runtime.kind = OwnCudaCode::kInterposer;
    runtime.served = true;
  } else {
    runtime.kind = OwnCudaCode::kDefinesNames;
  }
  return runtime;
}

std::optional<RunTimeFetch> FetchesAtRunTime(const ObjectImports& object,
                                             const EntryIndex& index) {
  RunTimeFetch fetch{object.path, {}, {}};
  for (const ImportedSymbol& symbol : object.imports) {
    if (IsEntryPointFetcher(symbol.name)) fetch.fetchers.push_back(symbol.name);
  }
  // Objects that import no entry-point fetcher have no fetch to report, whatever names their data
  // holds.
  if (fetch.fetchers.empty()) return std::nullopt;
  for (const std::string& name : object.cuda_traces.names_in_data) {
    if (index.Classify(name).verdict != Verdict::kNotProvided) fetch.names_in_data.push_back(name);
  }
  return fetch;
}

}  // namespace

std::optional<int> CudartMajor(std::string_view name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  constexpr std::string_view kPrefix = "libcudart.so.";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  int major = 0;
  size_t digits = 0;
  // At most four digits are read, and they must end the name or meet a '.': "libcudart.so.12.4"
  // gives 12; "libcudart.so.12345" and "libcudart.so.x" give nothing.
  while (digits < name.size() && digits < 4 && name[digits] >= '0' && name[digits] <= '9') {
    major = major * 10 + (name[digits++] - '0');
  }
  if (digits == 0 || (digits < name.size() && name[digits] != '.')) return std::nullopt;
  return major;
}

FileReport ReportFile(const std::string& path, const DependencyClosure& closure,
                      const EntryIndex& index,
                      const std::optional<std::set<std::string>>& halyard_names) {
  // The map keeps names sorted, so the stable sort below leaves names in alphabetical order within
  // each verdict.
  std::map<std::string, ImportReport> by_name;
  for (const ObjectImports& object : closure.objects) {
    for (const ImportedSymbol& symbol : object.imports) {
      if (!IsCudaName(symbol.name)) continue;
      auto [entry, added] = by_name.try_emplace(symbol.name);
      ImportReport& report = entry->second;
      // Classification, hint and counterpart check run once, on the name's first importer.
      if (added) {
        report.name = symbol.name;
        report.entry = index.Classify(symbol.name);
        if (report.entry.verdict == Verdict::kNotSupported) {
          report.hint = SuffixHint(symbol.name, index);
        }
        // Without halyard_names, or for an entry without a counterpart, counterpart_present is
        // left untouched.
        if (halyard_names && !report.entry.counterpart.empty()) {
          report.counterpart_present = halyard_names->contains(report.entry.counterpart);
        }
      }
      const bool listed = std::any_of(report.imported_by.begin(), report.imported_by.end(),
                                      [&](const Importer& i) { return i.path == object.path; });
      // Each object is listed once per name; a later import of the same name by the same object,
      // of another version, is not recorded.
      if (!listed) report.imported_by.push_back({object.path, symbol.version});
    }
  }
  FileReport file{path, {}, closure.unresolved, {}, {}, {}, {}, std::nullopt};
  const auto found_major = [&file](int major, std::string evidence) {
    file.cuda_majors.insert(major);
    // try_emplace keeps the first evidence for a major, so the order below decides which reason is
    // shown: replaced libraries, then import versions, then CUDA 13 names, then nvcc.
    file.cuda_major_evidence.try_emplace(major, std::move(evidence));
  };
  for (const std::string& library : closure.replaced_libraries) {
    if (std::optional<int> major = CudartMajor(library)) found_major(*major, library);
  }
  for (const auto& [name, report] : by_name) {
    for (const Importer& importer : report.imported_by) {
      // A version such as "libcudart.so.12" on an import dates the build as well as a needed file
      // name does.
      if (std::optional<int> major = CudartMajor(importer.version)) {
        found_major(*major, "imports of version " + importer.version);
      }
    }
    for (const auto& [cuda13, plain] : kCuda13Names) {
      if (name == cuda13) {
        found_major(13, "imports " + name + ", the name CUDA 13's cuda.h gives " +
                            std::string(plain));
      }
    }
  }
  for (const ObjectImports& object : closure.objects) {
    if (object.cuda_traces.nvcc_major) {
      found_major(*object.cuda_traces.nvcc_major,
                  "compiled by the nvcc of CUDA " + std::to_string(*object.cuda_traces.nvcc_major));
    }
    if (std::optional<LinkedInRuntime> runtime = LinkedIn(object, index)) {
      file.linked_in_runtimes.push_back(std::move(*runtime));
    }
    if (std::optional<RunTimeFetch> fetch = FetchesAtRunTime(object, index)) {
      file.run_time_fetches.push_back(std::move(*fetch));
    }
  }
  for (auto& [name, report] : by_name) file.imports.push_back(std::move(report));
  std::stable_sort(file.imports.begin(), file.imports.end(),
                   [](const ImportReport& a, const ImportReport& b) {
                     return a.entry.verdict < b.entry.verdict;
                   });
  return file;
}

Summary Summarise(const FileReport& report) {
  Summary summary;
  for (const ImportReport& import : report.imports) {
    switch (import.entry.verdict) {
      case Verdict::kForward:
        ++summary.forward;
        break;
      case Verdict::kRedirect:
        ++summary.redirect;
        break;
      case Verdict::kReplace:
        ++summary.replace;
        break;
      case Verdict::kNotSupported:
        ++summary.not_supported;
        break;
      case Verdict::kNotProvided:
        ++summary.not_provided;
        break;
      case Verdict::kRuntimeInternal:
        ++summary.runtime_internal;
        break;
    }
    // Counted only when the flag compares equal to false.
    if (import.counterpart_present == false) ++summary.missing;
  }
  summary.libraries_not_found = static_cast<int>(report.unresolved.size());
  for (const UnresolvedLibrary& library : report.unresolved) {
    // Each unresolved NVIDIA library adds one through the bool.
    summary.nvidia_libraries_not_found += library.nvidia;
  }
  for (const LinkedInRuntime& runtime : report.linked_in_runtimes) {
    summary.linked_in_runtime += !runtime.served;
  }
  // An absent runtime_library is not counted; a present one counts unless its outcome is kFound.
  summary.runtime_library_unusable =
      report.runtime_library && report.runtime_library->outcome != RuntimeLibrary::Outcome::kFound;
  return summary;
}

Summary Summarise(std::span<const FileReport> reports) {
  Summary total;
  for (const FileReport& report : reports) {
    const Summary one = Summarise(report);
    total.forward += one.forward;
    total.redirect += one.redirect;
    total.replace += one.replace;
    total.not_supported += one.not_supported;
    total.not_provided += one.not_provided;
    total.runtime_internal += one.runtime_internal;
    total.missing += one.missing;
    total.libraries_not_found += one.libraries_not_found;
    total.nvidia_libraries_not_found += one.nvidia_libraries_not_found;
    total.linked_in_runtime += one.linked_in_runtime;
    total.runtime_library_unusable += one.runtime_library_unusable;
  }
  return total;
}

int ExitStatus(const Summary& summary) {
  // Forward, redirect and replace counts never affect the status; every other unbound verdict, a
  // missing counterpart, an unserved linked-in runtime, an unusable runtime library or an
  // unresolved library makes it kExitNotServed.
  const bool all_bound = summary.not_supported == 0 && summary.not_provided == 0 &&
                         summary.runtime_internal == 0 && summary.missing == 0;
  const bool runs_here = summary.linked_in_runtime == 0 && summary.runtime_library_unusable == 0;
  return all_bound && runs_here && summary.libraries_not_found == 0 ? kExitServed
                                                                     : kExitNotServed;
}

}  // namespace portico::check
