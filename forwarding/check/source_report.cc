#include "source_report.h"

#include <utility>

namespace portico::check {

std::set<std::string> OwnNames(std::span<const SourceScan> scans, const EntryIndex& index) {
  std::set<std::string> names;
  for (const SourceScan& scan : scans) {
    for (const CallSite& definition : scan.definitions) {
      // A program that defines a bound name (a shim of its own) still has
      // its calls judged: which of the two it calls is not told by the text.
      if (FindHeaderMapping(definition.name) == nullptr &&
          index.Classify(definition.name).verdict == Verdict::kNotProvided) {
        names.insert(definition.name);
      }
    }
  }
  return names;
}

SourceFileReport ReportSource(std::string path, const SourceScan& scan, const EntryIndex& index,
                              const std::optional<std::set<std::string>>& halyard_names,
                              const std::set<std::string>& own_names) {
  SourceFileReport report{std::move(path), {}, scan.kernels, {}};
  report.calls.reserve(scan.calls.size());
  for (const CallSite& site : scan.calls) {
    if (own_names.contains(site.name)) {
      ++report.own_calls[site.name];
      continue;
    }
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
    for (const auto& [name, calls] : report.own_calls) summary.own_calls[name] += calls;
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

}  // namespace portico::check
