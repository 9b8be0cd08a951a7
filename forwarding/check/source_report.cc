#include "source_report.h"

#include <utility>

namespace portico_check {

SourceFileReport ReportSource(std::string path, const SourceScan& scan, const EntryIndex& index,
                              const std::optional<std::set<std::string>>& halyard_names) {
  SourceFileReport report{std::move(path), {}, scan.kernels};
  report.calls.reserve(scan.calls.size());
  for (const CallSite& site : scan.calls) {
    SourceCall call{site.name, site.at, site.name, "", {}, std::nullopt};
    if (const HeaderMapping* mapping = FindHeaderMapping(site.name)) {
      call.imported = mapping->Imported();
      if (mapping->cuda13 != call.imported) call.cuda13_imported = mapping->cuda13;
    }
    call.entry = index.Classify(call.imported);
    if (halyard_names && !call.entry.counterpart.empty()) {
      call.counterpart_present = halyard_names->contains(call.entry.counterpart);
    }
    report.calls.push_back(std::move(call));
  }
  return report;
}

SourceSummary SummariseSources(std::span<const SourceFileReport> reports) {
  SourceSummary summary;
  for (const SourceFileReport& report : reports) {
    ++summary.files;
    summary.files_with_kernels += report.kernels.has_value();
    for (const SourceCall& call : report.calls) {
      ++summary.call_sites;
      ++summary.by_verdict[static_cast<size_t>(call.entry.verdict)];
      summary.missing += call.counterpart_present == false;
      NameCount& name = summary.by_name[call.name];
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
  const bool all_served = summary.Count(Verdict::kNotSupported) == 0 &&
                          summary.Count(Verdict::kNotProvided) == 0 && summary.missing == 0;
  return all_served ? 0 : 1;
}

}  // namespace portico_check
