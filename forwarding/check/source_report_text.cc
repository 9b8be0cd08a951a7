// FormatSourceText (source_report.h): the verdicts for the call sites of
// source files as text for a person.
#include <string_view>

#include "replaced_argument.h"
#include "source_report.h"

namespace portico::check {
namespace {

constexpr Verdict kVerdictOrder[] = {Verdict::kForward,     Verdict::kRedirect,
                                     Verdict::kReplace,     Verdict::kNotSupported,
                                     Verdict::kNotProvided, Verdict::kRuntimeInternal};

constexpr char kKernelsLine[] =
    "kernels: the kernels, and the other calls nvcc's generated code makes, go to NVIDIA's "
    "runtime, not to libhalyard.so";

std::string Position(const std::string& path, SourcePosition at) {
  return EscapeControlBytes(path) + ":" + std::to_string(at.line) + ":" +
         std::to_string(at.column) + ": ";
}

std::string Counterpart(std::string_view name, const EntryVerdict& entry,
                        std::optional<bool> present) {
  std::string text;
  if (!entry.counterpart.empty()) text = " -> " + entry.counterpart;
  if (entry.replaced) text += " with " + DescribeReplacement(name, *entry.replaced);
  if (present) text += *present ? " (present)" : " (MISSING)";
  return text;
}

std::string Mapping(const SourceCall& call) {
  std::string text;
  if (call.imported != call.name) {
    text = "imported as " + call.imported + ": cuda.h maps the name";
    if (!call.cuda13_imported.empty()) text += "; CUDA 13's maps it to " + call.cuda13_imported;
  } else if (!call.cuda13_imported.empty()) {
    text = "CUDA 13's cuda.h maps it to " + call.cuda13_imported;
  }
  return text.empty() ? text : " (" + text + ")";
}

void AppendFile(const SourceFileReport& report, std::string& out) {
  if (report.kernels) out += Position(report.path, *report.kernels) + kKernelsLine + "\n";
  for (const SourceCall& call : report.calls) {
    out += Position(report.path, call.at) + EscapeControlBytes(call.name) + ": " +
           std::string(VerdictName(call.entry.verdict)) +
           Counterpart(call.imported, call.entry, call.counterpart_present) + Mapping(call) + "\n";
  }
}

void AppendNames(const SourceSummary& summary, std::string& out) {
  if (summary.by_name.empty()) return;
  out += "calls by name:\n";
  for (Verdict verdict : kVerdictOrder) {
    for (const auto& [name, count] : summary.by_name) {
      if (count.verdict != verdict) continue;
      out += "  " + EscapeControlBytes(name) +
             (count.imported == name ? "" : " (as " + count.imported + ")") + ": " +
             std::string(VerdictName(verdict)) + " (" + std::to_string(count.calls) + ")\n";
    }
  }
}

void AppendOwnNames(const SourceSummary& summary, std::string& out) {
  if (summary.own_calls.empty()) return;
  out += "defined by the sources themselves, so not judged:\n";
  for (const auto& [name, calls] : summary.own_calls) {
    out += "  " + EscapeControlBytes(name) + " (" + std::to_string(calls) + ")\n";
  }
}

std::string Plural(int count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string FormatSourceText(std::span<const SourceFileReport> reports) {
  std::string out;
  for (const SourceFileReport& report : reports) AppendFile(report, out);
  const SourceSummary summary = SummariseSources(reports);
  AppendNames(summary, out);
  AppendOwnNames(summary, out);
  out += "summary: " + Plural(summary.call_sites, "call site", "call sites") + " in " +
         Plural(summary.files, "file", "files") + ":";
  for (Verdict verdict : kVerdictOrder) {
    // Only compiled code calls nvcc's own names.
    if (verdict == Verdict::kRuntimeInternal) continue;
    out += std::string(verdict == Verdict::kForward ? " " : ", ") +
           std::to_string(summary.Count(verdict)) + " " + std::string(VerdictName(verdict));
  }
  out += ", " + std::to_string(summary.missing) + " missing; " +
         Plural(summary.files_with_kernels, "file", "files") + " with kernels\n";
  return out;
}

}  // namespace portico::check
