// FormatSourceJson (source_report.h): the verdicts for the call sites of
// source files as one JSON object.
#include <string>
#include <string_view>

#include "replaced_argument.h"
#include "source_report.h"
#include "text_escaping.h"

namespace portico::check {
namespace {

// Names and paths come from files and may hold any bytes; a byte that is not
// UTF-8 becomes U+FFFD so the output stays valid JSON.
std::string Quoted(std::string_view text) {
  return common::JsonString(text, common::JsonControls::kNumbered);
}

// An empty string becomes JSON null, so an empty how or counterpart prints null rather than "".
std::string QuotedOrNull(std::string_view text) {
  return text.empty() ? std::string("null") : Quoted(text);
}

std::string PresentOrNull(std::optional<bool> present) {
  // Keeps three states apart: nullopt prints null, and a known value prints true or false.
  return present ? (*present ? "true" : "false") : "null";
}

std::string Replaced(std::string_view name, const EntryVerdict& entry) {
  // Without a replacement the field is null. Otherwise argument and value come from the entry, and
  // parameter and value_name are null when FindReplacedArgument has no description for this name.
  if (!entry.replaced) return "null";
  const std::optional<ReplacedArgument> argument = FindReplacedArgument(name, *entry.replaced);
  return "{\"argument\": " + std::to_string(entry.replaced->argument) +
         ", \"value\": " + std::to_string(entry.replaced->value) +
         ", \"parameter\": " + QuotedOrNull(argument ? argument->parameter : "") +
         ", \"value_name\": " + QuotedOrNull(argument ? argument->value_name : "") + "}";
}

std::string Call(const SourceCall& call) {
  return "{\"name\": " + Quoted(call.name) + ", \"line\": " + std::to_string(call.at.line) +
         ", \"column\": " + std::to_string(call.at.column) +
         ", \"imported_as\": " + Quoted(call.imported) +
         ", \"cuda13_imported_as\": " + QuotedOrNull(call.cuda13_imported) +
         ", \"how\": " + QuotedOrNull(call.how) +
         ", \"verdict\": " + Quoted(VerdictName(call.entry.verdict)) +
         ", \"counterpart\": " + QuotedOrNull(call.entry.counterpart) +
         ", \"replaced\": " + Replaced(call.imported, call.entry) +
         ", \"counterpart_present\": " + PresentOrNull(call.counterpart_present) + "}";
}

// [{"name": ..., "calls": N}, ...]
std::string NameCounts(const std::map<std::string, int>& calls) {
  std::string out = "[";
  for (const auto& [name, count] : calls) {
    // A size above 1 means an entry already follows "[", so every entry but the first gets a
    // comma.
    out += (out.size() > 1 ? ", " : "") + std::string("{\"name\": ") + Quoted(name) +
           ", \"calls\": " + std::to_string(count) + "}";
  }
  return out + "]";
}

std::string Position(const std::optional<SourcePosition>& at) {
  // A file without kernels or without a per-thread define prints null here.
  if (!at) return "null";
  return "{\"line\": " + std::to_string(at->line) + ", \"column\": " + std::to_string(at->column) +
         "}";
}

}  // namespace

std::string FormatSourceJson(std::span<const SourceFileReport> reports,
                             std::span<const FileError> errors) {
  std::string out = "{\"files\": [";
  for (size_t f = 0; f < reports.size(); ++f) {
    const SourceFileReport& report = reports[f];
    // Each file goes on its own line indented two spaces, and its calls are indented four.
    out += f ? ",\n  " : "\n  ";
    out += "{\"path\": " + Quoted(report.path) + ", \"kernels\": " + Position(report.kernels) +
           ", \"registers\": " + (report.registers ? "true" : "false") +
           ", \"per_thread_stream\": " + Position(report.per_thread_stream) + ", \"calls\": [";
    for (size_t i = 0; i < report.calls.size(); ++i) {
      out += (i ? ",\n    " : "\n    ") + Call(report.calls[i]);
    }
    // An empty calls list closes as "[]}" on the same line; otherwise the bracket goes on a new
    // line.
    out += report.calls.empty() ? "]}" : "\n  ]}";
  }
  // No reports gives "[]" with no line break.
  out += reports.empty() ? "]" : "\n]";
  out += ", \"errors\": [";
  for (size_t i = 0; i < errors.size(); ++i) {
    out += (i ? ", " : "") + std::string("{\"path\": ") + Quoted(errors[i].path) +
           ", \"reason\": " + Quoted(errors[i].reason) + "}";
  }
  // The names section and the counts come from the same reports that were just written out.
  const SourceSummary summary = SummariseSources(reports);
  out += "], \"names\": [";
  bool first = true;
  // by_name is ordered by the written name and then the imported one, so a written name that
  // imports several names gives adjacent entries.
  for (const auto& [key, count] : summary.by_name) {
    out += (first ? "\n  " : ",\n  ") + std::string("{\"name\": ") + Quoted(key.first) +
           ", \"imported_as\": " + Quoted(count.imported) +
           ", \"verdict\": " + Quoted(VerdictName(count.verdict)) +
           ", \"counterpart_present\": " + PresentOrNull(count.counterpart_present) +
           ", \"calls\": " + std::to_string(count.calls) + "}";
    first = false;
  }
  out += summary.by_name.empty() ? "]" : "\n]";
  out += ", \"own_names\": " + NameCounts(summary.own_calls);
  out += ", \"not_cuda_names\": " + NameCounts(summary.not_cuda_calls);
  out += ", \"inline_names\": " + NameCounts(summary.inline_calls);
  out += ", \"device_names\": " + NameCounts(summary.device_calls);
  out += ", \"summary\": {\"files\": " + std::to_string(summary.files) +
         ", \"files_with_kernels\": " + std::to_string(summary.files_with_kernels) +
         ", \"registering_files\": " + std::to_string(summary.registering_files) +
         ", \"call_sites\": " + std::to_string(summary.call_sites);
  // Five verdicts become keys named by VerdictName, in this order; kRuntimeInternal gets no key.
  for (Verdict verdict : {Verdict::kForward, Verdict::kRedirect, Verdict::kReplace,
                          Verdict::kNotSupported, Verdict::kNotProvided}) {
    out += ", " + Quoted(VerdictName(verdict)) + ": " + std::to_string(summary.Count(verdict));
  }
  // Closes the summary object and then the outer object, and ends the output with a newline.
  out += ", \"missing\": " + std::to_string(summary.missing) + "}}\n";
  return out;
}

}  // namespace portico::check
