#include <cstdio>
#include <string_view>

#include "replaced_argument.h"
#include "report_format.h"

namespace portico_check {
namespace {

constexpr Verdict kVerdictOrder[] = {Verdict::kForward, Verdict::kRedirect, Verdict::kReplace,
                                     Verdict::kNotSupported, Verdict::kNotProvided,
                                     Verdict::kRuntimeInternal};

std::string_view Meaning(Verdict verdict) {
  switch (verdict) {
    case Verdict::kForward:
      return "handed to the counterpart of the same name";
    case Verdict::kRedirect:
      return "handed to the counterpart of another name";
    case Verdict::kReplace:
      return "handed on with one argument replaced";
    case Verdict::kNotSupported:
      return "answer 801 (not supported) and call nothing";
    case Verdict::kNotProvided:
      return "not exported by libportico.so: linking against it alone fails; preloaded, the "
             "original library answers";
    case Verdict::kRuntimeInternal:
      return "nvcc's kernel registration and launch names, not exported by libportico.so: "
             "kernels launch through NVIDIA's runtime library, so it must be present, and "
             "preloading libportico.so beside it is the only way to run this application";
  }
  return "";
}

std::string Detail(const ImportReport& import) {
  std::string text;
  switch (import.entry.verdict) {
    case Verdict::kForward:
    case Verdict::kRedirect:
      text = "-> " + import.entry.counterpart;
      break;
    case Verdict::kReplace:
      text = "-> " + import.entry.counterpart + " with " +
             DescribeReplacement(import.name, *import.entry.replaced);
      break;
    case Verdict::kNotSupported:
    case Verdict::kNotProvided:
    case Verdict::kRuntimeInternal:
      break;
  }
  if (import.counterpart_present) text += *import.counterpart_present ? " (present)" : " (MISSING)";
  return text;
}

std::string Importers(const ImportReport& import) {
  std::string text = "imported by ";
  bool first = true;
  for (const Importer& importer : import.imported_by) {
    if (!first) text += ", ";
    first = false;
    text += EscapeControlBytes(importer.path);
    if (!importer.version.empty()) text += " [" + EscapeControlBytes(importer.version) + "]";
  }
  return text;
}

void AppendFile(const FileReport& report, const std::optional<std::string>& halyard,
                std::string& out) {
  out += EscapeControlBytes(report.path) + ":\n";
  if (report.imports.empty()) out += "  imports no CUDA names\n";
  for (Verdict verdict : kVerdictOrder) {
    int count = 0;
    for (const ImportReport& import : report.imports) count += import.entry.verdict == verdict;
    if (count == 0) continue;
    out += "  " + std::string(VerdictName(verdict)) + " (" + std::to_string(count) +
           "): " + std::string(Meaning(verdict)) + "\n";
    for (const ImportReport& import : report.imports) {
      if (import.entry.verdict != verdict) continue;
      const std::string detail = Detail(import);
      out += "    " + EscapeControlBytes(import.name) + (detail.empty() ? "" : " " + detail) + "  " +
             Importers(import) + "\n";
      if (!import.hint.empty()) out += "      hint: " + import.hint + "\n";
    }
  }
  for (const UnresolvedLibrary& library : report.unresolved) {
    out += "  library not found: " + EscapeControlBytes(library.name) + " (needed by " +
           EscapeControlBytes(library.needed_by) + ")\n";
    for (const std::string& rejected : library.rejected)
      out += "    not usable: " + EscapeControlBytes(rejected) + "\n";
  }
  if (!report.complete()) {
    const size_t count = report.unresolved.size();
    out += "  incomplete: " + std::to_string(count) + " needed librar" +
           (count == 1 ? "y is" : "ies are") + " not found, so what " +
           (count == 1 ? "it imports" : "they import") + " is not listed\n";
  }
  for (int major : report.cuda_majors) {
    if (major == kPresentedCudaMajor) continue;
    out += "  note: built against CUDA " + std::to_string(major) + " (libcudart.so." +
           std::to_string(major) + "); libportico.so presents the CUDA " +
           std::to_string(kPresentedCudaMajor) + " declarations\n";
  }
  const Summary summary = Summarise(report);
  if (summary.missing > 0 && halyard) {
    out += "  " + std::to_string(summary.missing) + " counterpart" +
           (summary.missing == 1 ? " is" : "s are") + " MISSING from " + EscapeControlBytes(*halyard) +
           ": the process ends at the first call of such an entry\n";
  }
  out += "  summary: " + SummaryLine(summary) + "\n";
}

}  // namespace

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

std::string SummaryLine(const Summary& summary) {
  return std::to_string(summary.forward) + " forward, " + std::to_string(summary.redirect) +
         " redirect, " + std::to_string(summary.replace) + " replace, " +
         std::to_string(summary.not_supported) + " not-supported, " +
         std::to_string(summary.not_provided) + " not-provided, " +
         std::to_string(summary.runtime_internal) + " runtime-internal, " +
         std::to_string(summary.missing) + " missing" +
         (summary.libraries_not_found == 0
              ? ""
              : ", " + std::to_string(summary.libraries_not_found) +
                    (summary.libraries_not_found == 1 ? " library" : " libraries") +
                    " not found (incomplete)");
}

std::string FormatText(std::span<const FileReport> reports,
                       const std::optional<std::string>& halyard) {
  std::string out;
  for (const FileReport& report : reports) AppendFile(report, halyard, out);
  if (reports.size() > 1) out += "total: " + SummaryLine(Summarise(reports)) + "\n";
  return out;
}

}  // namespace portico_check
