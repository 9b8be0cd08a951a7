// The verdicts for the call sites of source files: each CUDA call, judged by
// the name the program built from it will import, and the kernels that go
// past libportico.so. A name in neither table that the sources define
// themselves (cudaCheckError, a kernel called cudaProcess) is the program's
// own: its calls are counted apart, not judged.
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
  /// The name the program imports: name, or what cuda.h maps it to.
  std::string imported;
  /// What CUDA 13's cuda.h maps name to, where that differs from imported.
  std::string cuda13_imported;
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
  /// Calls of the sources' own names, by name.
  std::map<std::string, int> own_calls;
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
  int call_sites = 0;
  /// Call sites by verdict, indexed by Verdict.
  std::array<int, 6> by_verdict{};
  /// Call sites whose counterpart the runtime library lacks.
  int missing = 0;
  std::map<std::string, NameCount> by_name;
  /// Calls of the sources' own names, by name.
  std::map<std::string, int> own_calls;

  int Count(Verdict verdict) const { return by_verdict[static_cast<size_t>(verdict)]; }
};

/// The names that scans define and that neither table has.
std::set<std::string> OwnNames(std::span<const SourceScan> scans, const EntryIndex& index);

/// The report of one scanned file. halyard_names, when given, are the names
/// the runtime library defines; own_names, those of OwnNames.
SourceFileReport ReportSource(std::string path, const SourceScan& scan, const EntryIndex& index,
                              const std::optional<std::set<std::string>>& halyard_names,
                              const std::set<std::string>& own_names);

SourceSummary SummariseSources(std::span<const SourceFileReport> reports);

/// 1 when any call site is not supported or not provided, or its
/// counterpart is missing; 0 otherwise.
int SourceExitStatus(const SourceSummary& summary);

/// "path:line:column: NAME: verdict ..." per call site, a line per file with
/// kernels, then the counts per name and per verdict.
std::string FormatSourceText(std::span<const SourceFileReport> reports);

/// {"files": [...], "errors": [...], "names": [...], "summary": {...}} and a
/// newline.
std::string FormatSourceJson(std::span<const SourceFileReport> reports,
                             std::span<const FileError> errors);

}  // namespace portico::check
