// JsonReport (check_report.h): regprune-check's report as one JSON object,
// appended as the check goes.
#include <string>

#include "check_report.h"
#include "text_escaping.h"
#include "utf8.h"

namespace regprune::check {
namespace {

using common::AppendBase64;
using common::AppendJsonString;
using common::IsValidUtf8;

// "key": "bytes", and where JSON cannot hold them exactly (not UTF-8),
// "key_base64": "..." beside it.
void AppendBytesField(std::string& out, std::string_view key, std::string_view bytes) {
  out.append("\"").append(key).append("\": ");
  AppendJsonString(out, bytes);
  // The plain string is always written; the base64 copy is added only for bytes that are not valid
  // UTF-8, so a reader can still recover them exactly.
  if (common::IsValidUtf8(bytes)) return;
  out.append(", \"").append(key).append("_base64\": \"");
  AppendBase64(out, bytes);
  out += '"';
}

void AppendNumberOrNull(std::string& out, std::uint64_t value) {
  // Zero stands for an unknown value, so a line or column of 0 comes out as null, and so does a
  // diagnostic without a rule, through value_or(0).
  out += value == 0 ? std::string("null") : std::to_string(value);
}

void AppendDiagnostics(std::string& out, const std::vector<Diagnostic>& diagnostics) {
  out += '[';
  bool first = true;
  for (const Diagnostic& d : diagnostics) {
    // The comma goes before every element but the first, so an empty list prints as [] and a full
    // one has each element on its own indented line.
    out += first ? "\n  " : ",\n  ";
    first = false;
    out += "{\"severity\": \"";
    out += SeverityName(d.severity);
    out += "\", \"line\": ";
    AppendNumberOrNull(out, d.at.line);
    out += ", \"column\": ";
    AppendNumberOrNull(out, d.at.column);
    out += ", \"rule\": ";
    AppendNumberOrNull(out, d.rule.value_or(0));
    out += ", \"message\": ";
    AppendJsonString(out, d.message);
    out += '}';
  }
  out += ']';
}

}  // namespace

void JsonReport::RuleFile(std::string_view path, const std::vector<Diagnostic>& diagnostics) {
  out_ += '{';
  AppendBytesField(out_, "rules_file", path);
  out_ += ",\n \"diagnostics\": ";
  AppendDiagnostics(out_, diagnostics);
  out_ += ",\n \"files\": [";
}

// A file's object, as a report made for it alone began it ("\n  {").
void JsonReport::AppendFile(std::string_view formatted) {
  // The formatted text brings its own line break and indent, so only the separating comma is added
  // here.
  if (!first_file_) out_ += ',';
  first_file_ = false;
  out_ += formatted;
}

void JsonReport::FileStarted(std::string_view path) {
  out_ += first_file_ ? "\n  " : ",\n  ";
  first_file_ = false;
  // Reset for each file so that file's cuts array starts without a comma.
  first_cut_ = true;
  out_ += '{';
  AppendBytesField(out_, "path", path);
  out_ += ", \"cuts\": [";
}

void JsonReport::Cut(const ReportedCut& cut) {
  out_ += first_cut_ ? "\n   " : ",\n   ";
  first_cut_ = false;
  out_ += "{\"rule\": " + std::to_string(cut.rule) +
          ", \"removal\": " + std::to_string(cut.removal) +
          ", \"offset\": " + std::to_string(cut.cut.offset) +
          ", \"length\": " + std::to_string(cut.cut.length) +
          ", \"line\": " + std::to_string(cut.at.line) +
          ", \"column\": " + std::to_string(cut.at.column) + ", ";
  AppendBytesField(out_, "text", cut.bytes);
  out_ += '}';
}

void JsonReport::FileEnded(const std::optional<std::string>& error) {
  // Closes the cuts array opened by FileStarted and then the file's object; a file therefore takes
  // FileStarted, any number of Cut calls, then FileEnded.
  out_ += "], ";
  if (error) {
    AppendBytesField(out_, "error", *error);
  } else {
    out_ += "\"error\": null";
  }
  out_ += '}';
}

void JsonReport::PassedOver(std::string_view path, std::string_view why) {
  passed_over_ += passed_over_.empty() ? "\n  {" : ",\n  {";
  AppendBytesField(passed_over_, "path", path);
  passed_over_ += ", \"why\": ";
  AppendJsonString(passed_over_, why);
  passed_over_ += '}';
}

void JsonReport::EndFiles(const std::vector<Diagnostic>& diagnostics) {
  // Runs once: RunDiagnostics may close the files array first, and the later call from Summary
  // then adds nothing.
  if (files_ended_) return;
  files_ended_ = true;
  // Passed-over paths are gathered apart while files are written and placed here as a whole, since
  // they cannot stand between the files.
  out_ += "],\n \"passed_over\": [" + passed_over_ + "],\n \"run_diagnostics\": ";
  AppendDiagnostics(out_, diagnostics);
}

void JsonReport::RunDiagnostics(const std::vector<Diagnostic>& diagnostics) {
  EndFiles(diagnostics);
}

void JsonReport::Summary(const std::vector<RuleSummary>& rules,
                         const std::optional<RunTotals>& totals) {
  // If RunDiagnostics has not closed the files array, this closes it with an empty run_diagnostics
  // list.
  EndFiles({});
  out_ += ",\n \"rules\": [";
  bool first = true;
  for (const RuleSummary& rule : rules) {
    out_ += first ? "\n  " : ",\n  ";
    first = false;
    out_ += "{\"index\": " + std::to_string(rule.index) + ", \"line\": ";
    AppendNumberOrNull(out_, rule.line);
    out_ += ", \"selected\": " + std::to_string(rule.tally.selected) +
            ", \"cuts\": " + std::to_string(rule.tally.cuts) +
            ", \"bytes\": " + std::to_string(rule.tally.bytes) +
            ", \"examples_passed\": " + std::to_string(rule.examples.passed) +
            ", \"examples_failed\": " + std::to_string(rule.examples.failed) + "}";
  }
  out_ += "],\n \"total\": ";
  // Without totals, total is null and the report's outer object closes here.
  if (!totals) {
    out_ += "null}\n";
    return;
  }
  // written is null when the totals hold no count of written files; the two final braces close
  // total and the report.
  out_ += "{\"files\": " + std::to_string(totals->files) +
          ", \"changed\": " + std::to_string(totals->changed) +
          ", \"cuts\": " + std::to_string(totals->cuts) +
          ", \"bytes\": " + std::to_string(totals->bytes) +
          ", \"failed\": " + std::to_string(totals->failed) + ", \"written\": " +
          (totals->written ? std::to_string(*totals->written) : std::string("null")) + "}}\n";
}

}  // namespace regprune::check
