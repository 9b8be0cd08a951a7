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
  /// Comes last, once.
  virtual void Summary(const std::vector<RuleSummary>& rules, bool files_given) = 0;
};

/// The compiler-diagnostic form editors and CI read:
///   PATH:LINE:COLUMN: error|warning|note: MESSAGE
///   FILE:LINE:COLUMN: rule N cuts "TEXT"
/// then a line per rule with its spans, cuts and bytes.
class PersonReport : public CheckReport {
 public:
  /// Cut texts longer than this are shortened, their length said.
  static constexpr std::size_t kShownCutBytes = 60;

  explicit PersonReport(std::string& out) : out_(out) {}
  void RuleFile(std::string_view path, const std::vector<Diagnostic>& diagnostics) override;
  void FileStarted(std::string_view path) override;
  void Cut(const ReportedCut& cut) override;
  void FileEnded(const std::optional<std::string>& error) override;
  void Summary(const std::vector<RuleSummary>& rules, bool files_given) override;

 private:
  std::string& out_;
  std::string file_;
};

/// One JSON object:
///   {"rules_file": PATH, "diagnostics": [...], "files": [...], "rules": [...]}
/// "files" comes before "rules", whose tallies are known only at the end.
class JsonReport : public CheckReport {
 public:
  explicit JsonReport(std::string& out) : out_(out) {}
  void RuleFile(std::string_view path, const std::vector<Diagnostic>& diagnostics) override;
  void FileStarted(std::string_view path) override;
  void Cut(const ReportedCut& cut) override;
  void FileEnded(const std::optional<std::string>& error) override;
  void Summary(const std::vector<RuleSummary>& rules, bool files_given) override;

 private:
  std::string& out_;
  bool first_file_ = true;
  bool first_cut_ = true;
};

}  // namespace regprune::check
