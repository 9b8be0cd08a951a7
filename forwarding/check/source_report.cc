/*
 * Turns source scans into per-file reports and then one summary. OwnNames must be built across all
 * scans before any ReportSource call, so a name defined in one file counts as the program's own in
 * every file. ReportSource counts calls that are not judged in per-name maps. For API calls, it
 * makes one SourceCall per imported name, classified by the entry index and checked against the
 * runtime library's names when those are given. SummariseSources folds the reports together, and
 * SourceExitStatus reads only that summary.
 */
#include "source_report.h"

#include <utility>

#include "source_imports.h"

namespace portico::check {

std::set<std::string> OwnNames(std::span<const SourceScan> scans, const EntryIndex& index) {
  std::set<std::string> names;
  for (const SourceScan& scan : scans) {
    for (const CallSite& definition : scan.definitions) {
      // A program that defines or declares a name of CUDA's (a shim of its
      // own) still has its calls judged: which of the two it calls is not
      // told by the text.
      if (!IsKnownCudaFunction(definition.name, index)) {
        // Only names CUDA does not know become own names, so a shim named like a CUDA function
        // still has its calls judged.
        names.insert(definition.name);
      }
    }
  }
  return names;
}

SourceFileReport ReportSource(std::string path, const SourceScan& scan, const EntryIndex& index,
                              const std::optional<std::set<std::string>>& halyard_names,
                              const std::set<std::string>& own_names,
                              const SourceOptions& options) {
  SourceFileReport report;
  report.path = std::move(path);
  report.kernels = scan.kernels;
  // A file counts as registering by its ".cu" suffix alone, whatever it contains.
  report.registers = report.path.ends_with(".cu");
  report.per_thread_stream = scan.per_thread_stream;
  const bool defined = scan.per_thread_stream.has_value();
  // For example, a .cu file with its own define and no option gives runtime false and driver true,
  // so only driver names get suffixes; a .cpp file with the define gives true for both.
  const PerThreadStream per_thread{options.per_thread_stream || (defined && !report.registers),
                                   options.per_thread_stream || defined};
  report.calls.reserve(scan.calls.size());
  for (const CallSite& site : scan.calls) {
    // Own names are tested before ImportsOfCall, so they are only counted, never classified.
    if (own_names.contains(site.name)) {
      ++report.own_calls[site.name];
      continue;
    }
    CallImports imports = ImportsOfCall(site, per_thread, index);
    switch (imports.kind) {
      case CallKind::kNotACall:
        continue;
      case CallKind::kNotCudaName:
        ++report.not_cuda_calls[site.name];
        continue;
      case CallKind::kImportsNothing:
        ++report.inline_calls[site.name];
        continue;
      case CallKind::kDeviceOnly:
        ++report.device_calls[site.name];
        continue;
      case CallKind::kApiCall:
        break;
    }
    // A header-only overload can import several names; each one becomes its own SourceCall at the
    // same position, with its strings moved out of imports.
    for (ImportedName& imported : imports.names) {
      SourceCall call{site.name,
                      site.at,
                      std::move(imported.name),
                      std::move(imported.cuda13),
                      std::move(imported.how),
                      {},
                      std::nullopt};
      call.entry = index.Classify(call.imported);
      // Stays nullopt without a runtime library or when the entry has no counterpart, so such
      // calls can never count as missing.
      if (halyard_names && !call.entry.counterpart.empty()) {
        call.counterpart_present = halyard_names->contains(call.entry.counterpart);
      }
      report.calls.push_back(std::move(call));
    }
  }
  return report;
}

SourceSummary SummariseSources(std::span<const SourceFileReport> reports) {
  SourceSummary summary;
  for (const SourceFileReport& report : reports) {
    ++summary.files;
    summary.files_with_kernels += report.kernels.has_value();
    summary.registering_files += report.registers;
    for (const auto& [name, calls] : report.own_calls) summary.own_calls[name] += calls;
    for (const auto& [name, calls] : report.not_cuda_calls) summary.not_cuda_calls[name] += calls;
    for (const auto& [name, calls] : report.inline_calls) summary.inline_calls[name] += calls;
    for (const auto& [name, calls] : report.device_calls) summary.device_calls[name] += calls;
    for (const SourceCall& call : report.calls) {
      ++summary.call_sites;
      ++summary.by_verdict[static_cast<size_t>(call.entry.verdict)];
      // A nullopt compares unequal to false, so only a definite absence adds one.
      summary.missing += call.counterpart_present == false;
      NameCount& name = summary.by_name[{call.name, call.imported}];
      // Only the first call of a (written, imported) pair sets imported, verdict and presence;
      // later calls of that pair only add to the count.
      if (name.calls++ == 0) {
        name.imported = call.imported;
        name.verdict = call.entry.verdict;
        name.counterpart_present = call.counterpart_present;
      }
    }
  }
  return summary;
}

int SourceExitStatus(const SourceSummary& summary) {
  // Every other verdict passes; for example, three kForward calls plus one call whose counterpart
  // is missing give 1.
  const bool all_served = summary.Count(Verdict::kNotSupported) == 0 &&
                          summary.Count(Verdict::kNotProvided) == 0 && summary.missing == 0;
  return all_served ? 0 : 1;
}

}  // namespace portico::check
