// The verdicts for the call sites of source files: each CUDA call, judged by
// the names the program built from it will import, and the .cu files whose
// code nvcc registers with NVIDIA's runtime, past libportico.so. Calls that
// import no CUDA name are counted apart, not judged: a name the sources
// define themselves (cudaCheckError, a kernel called cudaProcess) is the
// program's own, a name CUDA has no function of (a helper header's cuGet) is
// not a CUDA name, and cuComplex.h's cuCreal is header-only and calls none.
//
//   std::set<std::string> own = OwnNames(scans, index);
//   SourceFileReport report = ReportSource(path, scan, index, halyard_names, own);
//   std::string text = FormatSourceText(reports);
//   int status = SourceExitStatus(SummariseSources(reports));
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api_name_mapping.h"
#include "entry_table.h"
#include "report_format.h"
#include "source_scan.h"

namespace portico::check {

/// One call site and what libportico.so does with it.
struct SourceCall {
  /// As written.
  std::string name;
  SourcePosition at;
  /// A name the program imports for it: name itself, what a header maps it
  /// to, or one its header-only overload calls.
  std::string imported;
  /// What CUDA 13's headers import instead, where that differs.
  std::string cuda13_imported;
  /// Why imported is not name ("cuda.h maps the name"); empty when it is.
  std::string how;
  /// The verdict of imported.
  EntryVerdict entry;
  /// Only with a runtime library, for bound counterparts.
  std::optional<bool> counterpart_present;
};

struct SourceFileReport {
  std::string path;
  std::vector<SourceCall> calls;
  /// Where the file first defines or launches a kernel.
  std::optional<SourcePosition> kernels;
  /// A .cu file: nvcc's code registers it with NVIDIA's runtime, kernels or not.
  bool registers = false;
  /// Where the file asks for the per-thread default stream.
  std::optional<SourcePosition> per_thread_stream;
  /// Calls of the sources' own names, by name.
  std::map<std::string, int> own_calls;
  /// Calls of names CUDA has no function of, by name.
  std::map<std::string, int> not_cuda_calls;
  /// Calls of header-only functions that call no API, by name.
  std::map<std::string, int> inline_calls;
  /// Calls of functions for device code only, by name.
  std::map<std::string, int> device_calls;
};

/// How the sources are compiled, where the files do not say.
struct SourceOptions {
  /// nvcc's --default-stream per-thread: every file as if it defined
  /// CUDA_API_PER_THREAD_DEFAULT_STREAM.
  bool per_thread_stream = false;
};

/// Call sites of one name, as written, and its verdict.
struct NameCount {
  std::string imported;
  Verdict verdict;
  std::optional<bool> counterpart_present;
  int calls = 0;
};

struct SourceSummary {
  int files = 0;
  int files_with_kernels = 0;
  /// .cu files, each registered with NVIDIA's runtime.
  int registering_files = 0;
  int call_sites = 0;
  /// Call sites by verdict, indexed by Verdict.
  std::array<int, 6> by_verdict{};
  /// Call sites whose counterpart the runtime library lacks.
  int missing = 0;
  /// By the name written and the name imported.
  std::map<std::pair<std::string, std::string>, NameCount> by_name;
  /// Calls of the sources' own names, by name.
  std::map<std::string, int> own_calls;
  std::map<std::string, int> not_cuda_calls;
  std::map<std::string, int> inline_calls;
  std::map<std::string, int> device_calls;

  int Count(Verdict verdict) const { return by_verdict[static_cast<size_t>(verdict)]; }
};

/// The names that scans define and that CUDA has no function of.
std::set<std::string> OwnNames(std::span<const SourceScan> scans, const EntryIndex& index);

/// The report of one scanned file. halyard_names, when given, are the names
/// the runtime library defines; own_names, those of OwnNames.
SourceFileReport ReportSource(std::string path, const SourceScan& scan, const EntryIndex& index,
                              const std::optional<std::set<std::string>>& halyard_names,
                              const std::set<std::string>& own_names,
                              const SourceOptions& options = {});

SourceSummary SummariseSources(std::span<const SourceFileReport> reports);

/// 1 when any call site is not supported or not provided, or its
/// counterpart is missing; 0 otherwise. Registered .cu files and calls
/// counted apart change nothing.
int SourceExitStatus(const SourceSummary& summary);

/// "path:line:column: NAME: verdict ..." per call site, a line per file with
/// kernels, then the counts per name and per verdict.
std::string FormatSourceText(std::span<const SourceFileReport> reports);

/// {"files": [...], "errors": [...], "names": [...], "summary": {...}} and a
/// newline.
std::string FormatSourceJson(std::span<const SourceFileReport> reports,
                             std::span<const FileError> errors);

}  // namespace portico::check
