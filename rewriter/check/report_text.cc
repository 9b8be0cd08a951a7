// PersonReport (check_report.h): regprune-check's report for a person, one
// finding a line as editors read them.
#include <string>

#include "check_report.h"
#include "text_escaping.h"

namespace regprune::check {
namespace {

using common::AppendCEscapes;
using common::AppendGitQuotedName;
using common::AppendQuotedBytes;

// `path` as git quotes it, already so for a file's own lines.
void AppendPlace(std::string& out, std::string_view path, std::uint64_t line, std::uint64_t column,
                 bool quoted = false) {
  // A file's own path arrives already quoted by FileStarted, so quoting it again would escape its
  // escapes.
  if (quoted) {
    out.append(path);
  } else {
    AppendGitQuotedName(out, path);
  }
  if (line != 0) {
    out += ':' + std::to_string(line);
    if (column != 0) out += ':' + std::to_string(column);
  }
  out += ": ";
}

// One finding is one line, as editors read them: a line break inside a
// message (an expression's own, quoted by the engine, or a path in an error)
// is written as \n, and no control character reaches the terminal.
void AppendMessage(std::string& out, std::string_view message) {
  AppendCEscapes(out, message, /*quote_and_backslash=*/false);
  out += '\n';
}

void AppendDiagnostics(std::string& out, std::string_view path,
                       const std::vector<Diagnostic>& diagnostics) {
  for (const Diagnostic& d : diagnostics) {
    AppendPlace(out, path, d.at.line, d.at.column);
    out.append(SeverityName(d.severity)).append(": ");
    AppendMessage(out, d.message);
  }
}

}  // namespace

void PersonReport::RuleFile(std::string_view path, const std::vector<Diagnostic>& diagnostics) {
  // Kept so that RunDiagnostics, called later, can place its findings at the rule file.
  rule_file_ = path;
  out_.append("rule file: ");
  AppendGitQuotedName(out_, path);
  out_ += '\n';
  AppendDiagnostics(out_, path, diagnostics);
}

void PersonReport::FileStarted(std::string_view path) {
  // The path is quoted once per file and reused by every Cut and by FileEnded of that file.
  file_.clear();
  AppendGitQuotedName(file_, path);
}

void PersonReport::Cut(const ReportedCut& cut) {
  // Cuts are listed only when cuts_ is set; a file's error is written either way.
  if (!cuts_) return;
  AppendPlace(out_, file_, cut.at.line, cut.at.column, /*quoted=*/true);
  out_ += "rule " + std::to_string(cut.rule);
  // The removal number is shown only when the rule has more than one removal expression, where it
  // tells them apart.
  if (cut.removal_count > 1) out_ += " removal " + std::to_string(cut.removal);
  out_ += " cuts ";
  AppendQuotedBytes(out_, cut.bytes, kShownCutBytes);
  // The shown text is limited to kShownCutBytes, so a longer cut also gets its full size, such as
  // " (300 bytes)".
  if (cut.bytes.size() > kShownCutBytes)
    out_ += " (" + std::to_string(cut.bytes.size()) + " bytes)";
  out_ += '\n';
}

void PersonReport::FileEnded(const std::optional<std::string>& error) {
  if (error) {
    AppendPlace(out_, file_, 0, 0, /*quoted=*/true);
    out_.append("error: ");
    AppendMessage(out_, *error);
  }
}

void PersonReport::PassedOver(std::string_view path, std::string_view why) {
  AppendPlace(out_, path, 0, 0);
  out_.append("note: passed over: ");
  AppendMessage(out_, why);
}

void PersonReport::RunDiagnostics(const std::vector<Diagnostic>& diagnostics) {
  AppendDiagnostics(out_, rule_file_, diagnostics);
}

void PersonReport::Summary(const std::vector<RuleSummary>& rules,
                           const std::optional<RunTotals>& totals) {
  for (const RuleSummary& rule : rules) {
    const bool examples = rule.examples.passed + rule.examples.failed > 0;
    // Without totals only rules with examples get a line; with totals every rule does.
    if (!totals && !examples) continue;
    out_ += "rule " + std::to_string(rule.index) + " (line " + std::to_string(rule.line) + "): ";
    if (totals) {
      out_ += std::to_string(rule.tally.selected) + " spans selected, " +
              std::to_string(rule.tally.cuts) + " cuts, " + std::to_string(rule.tally.bytes) +
              " bytes removed";
      if (examples) out_ += ", ";
    }
    if (examples) {
      out_ += std::to_string(rule.examples.passed) + " examples passed, " +
              std::to_string(rule.examples.failed) + " failed";
    }
    out_ += '\n';
  }
  if (!totals) return;
  out_ += std::to_string(totals->changed) + " of " + std::to_string(totals->files) +
          " files would change, " + std::to_string(totals->cuts) + " cuts, " +
          std::to_string(totals->bytes) + " bytes removed";
  // Written and failed counts appear together once files were written; otherwise failures are
  // shown only when there are any.
  if (totals->written) {
    out_ += ", " + std::to_string(*totals->written) + " written, " +
            std::to_string(totals->failed) + " failed";
  } else if (totals->failed != 0) {
    out_ += ", " + std::to_string(totals->failed) + " failed";
  }
  out_ += '\n';
}

}  // namespace regprune::check
