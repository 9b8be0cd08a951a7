// FormatSourceText (source_report.h): the verdicts for the call sites of
// source files as text for a person.
#include <string_view>

#include "replaced_argument.h"
#include "source_report.h"

namespace portico::check {
namespace {

// Sets the order of the by-name groups in the listing and of the counts in the summary line.
constexpr Verdict kVerdictOrder[] = {Verdict::kForward,     Verdict::kRedirect,
                                     Verdict::kReplace,     Verdict::kNotSupported,
                                     Verdict::kNotProvided, Verdict::kRuntimeInternal};

constexpr char kKernelsLine[] =
    "kernels: the kernels, and the other calls nvcc's generated code makes, go to NVIDIA's "
    "runtime, not to libhalyard.so";
constexpr char kRegistrationLine[] =
    "registration: nvcc's generated code registers the file with NVIDIA's runtime "
    "(__cudaRegisterFatBinary), not with libhalyard.so, kernels or not";
constexpr char kPerThreadLine[] =
    "per-thread default stream: the headers rename the calls that take the default stream to "
    "_ptds and _ptsz names";
constexpr char kPerThreadDriverLine[] =
    "per-thread default stream: the driver API's calls that take the default stream are "
    "renamed to _ptds and _ptsz names; the runtime's keep theirs, as nvcc includes "
    "cuda_runtime.h before this line (its --default-stream per-thread renames them too)";

std::string Position(const std::string& path, SourcePosition at) {
  return EscapeControlBytes(path) + ":" + std::to_string(at.line) + ":" +
         std::to_string(at.column) + ": ";
}

std::string Counterpart(std::string_view name, const EntryVerdict& entry,
                        std::optional<bool> present) {
  std::string text;
  // For example, a counterpart NAME that is present gives " -> NAME (present)"; with no runtime
  // library the presence part is left off.
  if (!entry.counterpart.empty()) text = " -> " + entry.counterpart;
  if (entry.replaced) text += " with " + DescribeReplacement(name, *entry.replaced);
  if (present) text += *present ? " (present)" : " (MISSING)";
  return text;
}

std::string Mapping(const SourceCall& call) {
  // When the imported name differs, it is shown along with how; otherwise how alone appears in
  // parentheses, and an empty how adds nothing.
  if (call.imported != call.name) return " (imported as " + call.imported + ": " + call.how + ")";
  return call.how.empty() ? "" : " (" + call.how + ")";
}

void AppendFile(const SourceFileReport& report, std::string& out) {
  // The kernels line takes priority, and the registration line appears only for a .cu file without
  // kernels.
  if (report.kernels) {
    out += Position(report.path, *report.kernels) + kKernelsLine + "\n";
  } else if (report.registers) {
    out += EscapeControlBytes(report.path) + ": " + kRegistrationLine + "\n";
  }
  if (report.per_thread_stream) {
    out += Position(report.path, *report.per_thread_stream) +
           (report.registers ? kPerThreadDriverLine : kPerThreadLine) + "\n";
  }
  for (const SourceCall& call : report.calls) {
    out += Position(report.path, call.at) + EscapeControlBytes(call.name) + ": " +
           std::string(VerdictName(call.entry.verdict)) +
           Counterpart(call.imported, call.entry, call.counterpart_present) + Mapping(call) + "\n";
  }
}

void AppendNames(const SourceSummary& summary, std::string& out) {
  if (summary.by_name.empty()) return;
  out += "calls by name:\n";
  // The outer loop runs over verdicts and the inner one over the whole map, so each verdict group
  // keeps by_name's sorted order, at a cost of six passes.
  for (Verdict verdict : kVerdictOrder) {
    for (const auto& [key, count] : summary.by_name) {
      if (count.verdict != verdict) continue;
      const std::string& name = key.first;
      out += "  " + EscapeControlBytes(name) +
             (count.imported == name ? "" : " (as " + count.imported + ")") + ": " +
             std::string(VerdictName(verdict)) + " (" + std::to_string(count.calls) + ")\n";
    }
  }
}

void AppendApart(const std::map<std::string, int>& calls, std::string_view heading,
                 std::string& out) {
  // An empty map writes nothing, not even its heading.
  if (calls.empty()) return;
  out += std::string(heading) + ", so not judged:\n";
  for (const auto& [name, count] : calls) {
    out += "  " + EscapeControlBytes(name) + " (" + std::to_string(count) + ")\n";
  }
}

std::string Plural(int count, std::string_view one, std::string_view many) {
  // For example, (1, "file", "files") gives "1 file", and 0 gives "0 files".
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string FormatSourceText(std::span<const SourceFileReport> reports) {
  std::string out;
  for (const SourceFileReport& report : reports) AppendFile(report, out);
  // The summary is worked out again from the same reports after all the file sections are written.
  const SourceSummary summary = SummariseSources(reports);
  AppendNames(summary, out);
  AppendApart(summary.own_calls, "defined by the sources themselves", out);
  AppendApart(summary.not_cuda_calls, "not a CUDA name", out);
  AppendApart(summary.inline_calls, "header-only, calling no CUDA function", out);
  AppendApart(summary.device_calls, "for device code only, importing nothing", out);
  out += "summary: " + Plural(summary.call_sites, "call site", "call sites") + " in " +
         Plural(summary.files, "file", "files") + ":";
  for (Verdict verdict : kVerdictOrder) {
    // Only compiled code calls nvcc's own names.
    if (verdict == Verdict::kRuntimeInternal) continue;
    // kForward comes first in kVerdictOrder, so it alone follows the colon with a space; each
    // later count is preceded by a comma.
    out += std::string(verdict == Verdict::kForward ? " " : ", ") +
           std::to_string(summary.Count(verdict)) + " " + std::string(VerdictName(verdict));
  }
  // missing counts only call sites whose counterpart is definitely absent from the runtime
  // library.
  out += ", " + std::to_string(summary.missing) + " missing; " +
         Plural(summary.files_with_kernels, "file", "files") + " with kernels; " +
         Plural(summary.registering_files, ".cu file", ".cu files") +
         " registered with NVIDIA's runtime\n";
  return out;
}

}  // namespace portico::check
