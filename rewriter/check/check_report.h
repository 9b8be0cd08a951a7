// What regprune-check reports, and the two forms it reports in.
//
// The report is written as the check goes, file after file, so that the cuts
// of a large file never have to be held as text: each call appends to the
// string the report was made with, and the caller empties it as it likes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cut_list.h"
#include "cut_recorder.h"
#include "diagnostic.h"
#include "rule_examples.h"
#include "text_position.h"

namespace regprune::check {

/// One cut, placed in the original file.
struct ReportedCut {
  OriginalCut cut;
  std::size_t rule = 0;           ///< from 1
  std::size_t removal = 0;        ///< from 1
  std::size_t removal_count = 0;  ///< removal expressions of that rule
  TextPosition at;
  std::string_view bytes;  ///< the bytes cut
};

/// What one rule did over all the files.
struct RuleSummary {
  std::size_t index = 0;  ///< from 1
  std::uint32_t line = 0;
  RuleTally tally;
  ExampleTally examples;
};

/// What a run over files did, all files together.
struct RunTotals {
  std::uint64_t files = 0;    ///< found and named
  std::uint64_t changed = 0;  ///< that would change
  std::uint64_t cuts = 0;
  std::uint64_t bytes = 0;
  std::uint64_t failed = 0;  ///< that could not be checked or written
  /// With --write: the files rewritten.
  std::optional<std::uint64_t> written;
};

class CheckReport {
 public:
  virtual ~CheckReport() = default;
  /// Comes first: the rule file used and what was found in it.
  virtual void RuleFile(std::string_view path, const std::vector<Diagnostic>& diagnostics) = 0;
  /// Then, for each file, this, its cuts in order of offset, and its end;
  /// `error` is what regprune would have reported for it.
  virtual void FileStarted(std::string_view path) = 0;
  virtual void Cut(const ReportedCut& cut) = 0;
  virtual void FileEnded(const std::optional<std::string>& error) = 0;
  /// In place of a file's three calls: what they wrote to a report of the
  /// same form made for that file alone (on the thread that checked it).
  virtual void AppendFile(std::string_view formatted) = 0;
  /// In place of a file's three calls: a file not checked, and why ("it is
  /// the rule file"). A report of cuts alone may leave it out.
  virtual void PassedOver(std::string_view /*path*/, std::string_view /*why*/) {}
  /// After the last file, when files were given: what the run found about
  /// the rules themselves (UnusedRuleWarnings), placed in the rule file.
  /// These inform; they do not make the check fail. A report that has no
  /// place for them leaves them out.
  virtual void RunDiagnostics(const std::vector<Diagnostic>& /*diagnostics*/) {}
  /// Comes last, once; `totals` when files were given.
  virtual void Summary(const std::vector<RuleSummary>& rules,
                       const std::optional<RunTotals>& totals) = 0;
};

/// The compiler-diagnostic form editors and CI read:
///   PATH:LINE:COLUMN: error|warning|note: MESSAGE
///   FILE:LINE:COLUMN: rule N cuts "TEXT"
///   FILE: note: passed over: WHY
/// then the run's findings on the rules, in the first form, a line per rule
/// with its spans, cuts, bytes and examples, and a line for the whole run:
///   N of M files would change, K cuts, B bytes removed
/// Every path is quoted as git quotes it, and control characters in a
/// message escaped, so that no name can forge a line or reach the terminal.
class PersonReport : public CheckReport {
 public:
  /// Cut texts longer than this are shortened, their length said.
  static constexpr std::size_t kShownCutBytes = 60;

  /// Without `cuts`, the cuts are left out (a diff shows them).
  explicit PersonReport(std::string& out, bool cuts = true) : out_(out), cuts_(cuts) {}
  void RuleFile(std::string_view path, const std::vector<Diagnostic>& diagnostics) override;
  void FileStarted(std::string_view path) override;
  void Cut(const ReportedCut& cut) override;
  void FileEnded(const std::optional<std::string>& error) override;
  void AppendFile(std::string_view formatted) override { out_ += formatted; }
  void PassedOver(std::string_view path, std::string_view why) override;
  void RunDiagnostics(const std::vector<Diagnostic>& diagnostics) override;
  void Summary(const std::vector<RuleSummary>& rules,
               const std::optional<RunTotals>& totals) override;

 private:
  std::string& out_;
  bool cuts_;
  std::string rule_file_;
  std::string file_;
};

/// One JSON object:
///   {"rules_file": PATH, "diagnostics": [...], "files": [...],
///    "passed_over": [...], "run_diagnostics": [...], "rules": [...],
///    "total": {...} or null}
/// "files" comes before "rules", whose tallies are known only at the end;
/// "run_diagnostics" has the form of "diagnostics". A path or a cut's text
/// that is not UTF-8 gets a "..._base64" field beside it with its exact
/// bytes.
class JsonReport : public CheckReport {
 public:
  explicit JsonReport(std::string& out) : out_(out) {}
  void RuleFile(std::string_view path, const std::vector<Diagnostic>& diagnostics) override;
  void FileStarted(std::string_view path) override;
  void Cut(const ReportedCut& cut) override;
  void FileEnded(const std::optional<std::string>& error) override;
  void AppendFile(std::string_view formatted) override;
  void PassedOver(std::string_view path, std::string_view why) override;
  void RunDiagnostics(const std::vector<Diagnostic>& diagnostics) override;
  void Summary(const std::vector<RuleSummary>& rules,
               const std::optional<RunTotals>& totals) override;

 private:
  // Ends "files" and writes "run_diagnostics", once.
  void EndFiles(const std::vector<Diagnostic>& diagnostics);

  std::string& out_;
  bool files_ended_ = false;
  bool first_file_ = true;
  bool first_cut_ = true;
  /// Written after "files": a path and why, each.
  std::string passed_over_;
};

}  // namespace regprune::check
