#include "run_source_check.h"

#include "source_suffixes.h"
#include "file_search.h"
#include "entry_table.h"
#include "source_report.h"
#include "source_scan.h"

namespace portico::check {

SourceCheck CheckSources(const std::vector<std::string>& paths, SourceFormat format,
                         const std::optional<std::set<std::string>>& halyard_names,
                         const SourceOptions& options, files::FileSystem& files,
                         common::OutputSink& standard_error, files::GitFiles* git) {
  const EntryIndex index;
  std::vector<std::string> scanned;
  std::vector<SourceScan> scans;
  std::vector<FileError> errors;
  // The walk's and the file system's texts name the path already.
  const auto complain = [&](const std::string& path, const std::string& text) {
    (void)standard_error.Write("portico-check: " + EscapeControlBytes(text) + "\n");
    errors.push_back({path, text});
  };
  // Walked as regprune-check walks, git's listing included; a work tree git
  // refuses to list is not guessed at.
  files::Result<files::FoundFiles> walked =
      files::FindFiles(paths, files::DefaultSuffixes(), files, {.git = git});
  if (!walked.ok()) {
    (void)standard_error.Write("portico-check: " + EscapeControlBytes(walked.error().text) + "\n");
    return {std::string(), 2};
  }
  for (const std::string& note : walked.value().notes) {
    (void)standard_error.Write("portico-check: " + EscapeControlBytes(note) + "\n");
  }
  for (const files::FoundFile& found : walked.value().files) {
    if (found.error) {
      complain(found.path, *found.error);
      continue;
    }
    if (found.passed_over) continue;  // a FIFO or device the walk met: never waited on
    files::Result<files::FileContents> contents =
        found.below ? files.ReadFileBelow(*found.below, found.path) : files.ReadFile(found.path);
    if (!contents.ok()) {
      complain(found.path, contents.error().text);
      continue;
    }
    scanned.push_back(found.path);
    scans.push_back(ScanSource(contents.value().bytes));
  }
  // Whether a name is the program's own is known once every file is read.
  const std::set<std::string> own_names = OwnNames(scans, index);
  std::vector<SourceFileReport> reports;
  reports.reserve(scans.size());
  for (size_t i = 0; i < scans.size(); ++i) {
    reports.push_back(
        ReportSource(std::move(scanned[i]), scans[i], index, halyard_names, own_names, options));
  }
  std::string report =
      format == SourceFormat::kJson ? FormatSourceJson(reports, errors) : FormatSourceText(reports);
  const int status =
      errors.empty() ? SourceExitStatus(SummariseSources(reports)) : kExitCannotCheck;
  return {std::move(report), status};
}

}  // namespace portico::check
