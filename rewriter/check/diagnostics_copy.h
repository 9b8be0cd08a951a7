// A report that also gives what it is told of the rule file and the run, the
// diagnostics alone, in the person form to a second text: with --json the
// document goes to standard output, and a person reads those on standard
// error, as with --diff and --name-only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check_report.h"

namespace regprune::check {

class DiagnosticsCopy final : public CheckReport {
 public:
  DiagnosticsCopy(CheckReport& report, std::string& copy) : report_(report), copy_(copy) {}

  void RuleFile(std::string_view path, const std::vector<Diagnostic>& diagnostics) override {
    report_.RuleFile(path, diagnostics);
    // The person form names the rule file first; the copy holds findings only.
    person_.RuleFile(path, diagnostics);
    const std::size_t first_line = scratch_.find('\n');
    copy_.append(scratch_, first_line + 1);
    scratch_.clear();
  }
  void FileStarted(std::string_view path) override { report_.FileStarted(path); }
  void Cut(const ReportedCut& cut) override { report_.Cut(cut); }
  void FileEnded(const std::optional<std::string>& error) override { report_.FileEnded(error); }
  void AppendFile(std::string_view formatted) override { report_.AppendFile(formatted); }
  void PassedOver(std::string_view path, std::string_view why) override {
    report_.PassedOver(path, why);
  }
  void RunDiagnostics(const std::vector<Diagnostic>& diagnostics) override {
    report_.RunDiagnostics(diagnostics);
    person_.RunDiagnostics(diagnostics);
    copy_ += scratch_;
    scratch_.clear();
  }
  void Summary(const std::vector<RuleSummary>& rules,
               const std::optional<RunTotals>& totals) override {
    report_.Summary(rules, totals);
  }

 private:
  CheckReport& report_;
  std::string& copy_;
  std::string scratch_;
  PersonReport person_{scratch_};
};

}  // namespace regprune::check
