/*
 * Turns one file's dependency closure into a report with a row for each CUDA name imported
 * anywhere in it. Summarise then counts the rows by verdict, and ExitStatus makes a status of the
 * counts. Names are classified through the index, and the counterpart check needs the optional
 * name set.
 */
#include "check_report.h"

#include <algorithm>
#include <map>

namespace portico_check {

FileReport ReportFile(const std::string& path, const DependencyClosure& closure,
                      const EntryIndex& index,
                      const std::optional<std::set<std::string>>& halyard_names) {
  std::map<std::string, ImportReport> by_name;
  for (const ObjectImports& object : closure.objects) {
    for (const ImportedSymbol& symbol : object.imports) {
      if (!IsCudaName(symbol.name)) continue;
      // try_emplace keeps one row per name across all objects, so classification runs only on a
      // name's first sighting.
      auto [entry, added] = by_name.try_emplace(symbol.name);
      ImportReport& report = entry->second;
      if (added) {
        report.name = symbol.name;
        report.entry = index.Classify(symbol.name);
        // Without a name set or a counterpart the flag stays unset, and Summarise counts only an
        // explicit false as missing.
        if (halyard_names && !report.entry.counterpart.empty()) {
          report.counterpart_present = halyard_names->contains(report.entry.counterpart);
        }
      }
      const bool listed = std::any_of(report.imported_by.begin(), report.imported_by.end(),
                                      [&](const Importer& i) { return i.path == object.path; });
      // An object that imports a name more than once is listed once, with the version of its first
      // import.
      if (!listed) report.imported_by.push_back({object.path, symbol.version});
    }
  }
  FileReport file{path, {}, closure.unresolved};
  for (auto& [name, report] : by_name) file.imports.push_back(std::move(report));
  // The map yields names in order, and the stable sort keeps that order within each verdict.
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
    }
    if (import.counterpart_present == false) ++summary.missing;
  }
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
    total.missing += one.missing;
  }
  return total;
}

// Forward, redirect and replace rows never fail a run; a single unsupported, unprovided or missing
// row is enough for 1.
int ExitStatus(const Summary& summary) {
  return summary.not_supported == 0 && summary.not_provided == 0 && summary.missing == 0 ? 0 : 1;
}

}  // namespace portico_check
