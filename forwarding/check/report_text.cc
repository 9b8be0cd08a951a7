// FormatText and its lines (report_format.h): the verdicts for the checked
// files as text for a person.

#include <algorithm>
#include <string_view>

#include "replaced_argument.h"
#include "report_format.h"
#include "text_escaping.h"

namespace portico::check {
namespace {

// A file's verdict groups print in this order. Imports are scanned once per verdict, so within a
// group they keep the order of report.imports.
constexpr Verdict kVerdictOrder[] = {Verdict::kForward, Verdict::kRedirect, Verdict::kReplace,
                                     Verdict::kNotSupported, Verdict::kNotProvided,
                                     Verdict::kRuntimeInternal};

// One line each: what happens to such a call and, where there is one, the
// next step.
std::string_view Meaning(Verdict verdict) {
  // Every enumerator returns a line here; the empty string at the end is reached only for a value
  // outside them.
  switch (verdict) {
    case Verdict::kForward:
      return "handed to the counterpart of the same name in libhalyard.so";
    case Verdict::kRedirect:
      return "handed to the counterpart of another name";
    case Verdict::kReplace:
      return "handed on with one argument replaced";
    case Verdict::kNotSupported:
      return "answer 801 (not supported) and call nothing; next: follow the hints, or call "
             "something else";
    case Verdict::kNotProvided:
      return "not exported by libportico.so: linking against it alone fails, and preloaded, "
             "NVIDIA's library answers them; next: call names that libportico.so exports";
    case Verdict::kRuntimeInternal:
      return "nvcc's registration and launch code: these calls and the kernels they launch go "
             "to NVIDIA's runtime, never to libhalyard.so, preloaded or not, and libhalyard.so "
             "never sees a launch error";
  }
  return "";
}

constexpr char kRebuild[] =
    "next: rebuild with `nvcc -cudart shared` (CMake: CUDA_RUNTIME_LIBRARY Shared), or link "
    "with `nvcc -cudart none` against libportico.so; NVIDIA's own libraries cannot be served";

// A needed NVIDIA library that is not there stops the program before main,
// preloaded libportico.so or not: only a file under that name will do.
std::string NvidiaLibraryAdvice(const std::string& name) {
  constexpr char kNoStart[] =
      "the program does not start without it, and a preloaded libportico.so does not stand in "
      "for a needed name; next: ";
  // There are three cases. "libcuda.so.1", or a runtime whose major equals kPresentedCudaMajor
  // such as "libcudart.so.12", can be served from the drop-in folder. "libcudart.so.13" gives
  // major 13, so the advice is to install CUDA 13's runtime or rebuild against 12. A name
  // CudartMajor finds no major in gets the general advice.
  const std::optional<int> major = CudartMajor(name);
  // major is an optional: when it is unset, the comparison with kPresentedCudaMajor is false.
  const bool served = name == "libcuda.so.1" || major == kPresentedCudaMajor;
  if (served) {
    return std::string(kNoStart) + "run with LD_LIBRARY_PATH=" + kDropInFolder +
           " (libportico.so under NVIDIA's names), or install NVIDIA's library";
  }
  if (major) {
    return std::string(kNoStart) + "install NVIDIA's runtime of CUDA " + std::to_string(*major) +
           ", or rebuild against CUDA " + std::to_string(kPresentedCudaMajor) +
           " (libportico.so stands in for libcudart.so." +
           std::to_string(kPresentedCudaMajor) + " only)";
  }
  return std::string(kNoStart) + "install NVIDIA's library, or link against libportico.so";
}

// For example, 40 defined entries with three examples read "defines 40 CUDA entry points (a, b, c,
// ...)". The ", ..." appears only when more entries are defined than are listed.
std::string LinkedInLine(const LinkedInRuntime& runtime) {
  std::string text = "    " + EscapeControlBytes(runtime.path) + ":";
  if (runtime.defined_entries > 0) {
    text += " defines " + std::to_string(runtime.defined_entries) + " CUDA entry point" +
            (runtime.defined_entries == 1 ? "" : "s") + " (";
    for (size_t i = 0; i < runtime.examples.size(); ++i) {
      text += (i ? ", " : "") + EscapeControlBytes(runtime.examples[i]);
    }
    text += static_cast<size_t>(runtime.defined_entries) > runtime.examples.size() ? ", ...)" : ")";
  }
  // first records whether a ";" is needed. With no defined entries, the first "loads" clause
  // follows the colon directly.
  bool first = runtime.defined_entries == 0;
  for (const std::string* library : {&runtime.driver_library, &runtime.runtime_library}) {
    if (library->empty()) continue;
    text += std::string(first ? "" : ";") + " loads " + EscapeControlBytes(*library) + " by name";
    first = false;
    // Each opened library with the same name adds what the search found: nothing, libportico.so
    // with its path, or another path. Several matches each add a clause.
    for (const OpenedLibrary& opened : runtime.opened) {
      if (opened.name != *library) continue;
      const std::string path = EscapeControlBytes(opened.path);
      text += opened.path.empty()  ? std::string(", which finds nothing here")
              : opened.is_portico ? ", which finds libportico.so (" + path + ")"
                                  : ", which finds " + path;
    }
  }
  return text + "\n";
}

// The objects of one kind, under a heading that says what that means.
void AppendOwnCode(const FileReport& report, OwnCudaCode kind, bool served,
                   std::string_view name, const std::string& meaning, std::string& out) {
  // The lines are collected first so the heading can carry their count. Nothing at all is printed
  // when no object matches both kind and served.
  std::string lines;
  int count = 0;
  for (const LinkedInRuntime& runtime : report.linked_in_runtimes) {
    if (runtime.kind != kind || runtime.served != served) continue;
    ++count;
    lines += LinkedInLine(runtime);
  }
  if (count == 0) return;
  out += "  " + std::string(name) + " (" + std::to_string(count) + "): " + meaning + "\n" + lines;
}

// Counterparts come from the index's classification of each fetcher. Fetchers without a
// counterpart add nothing, and when none has one the note names libhalyard.so alone.
std::string FetchLine(const RunTimeFetch& fetch, const EntryIndex& index) {
  std::string fetchers;
  std::string counterparts;
  for (const std::string& fetcher : fetch.fetchers) {
    fetchers += (fetchers.empty() ? "" : ", ") + fetcher;
    const std::string counterpart = index.Classify(fetcher).counterpart;
    if (!counterpart.empty()) counterparts += (counterparts.empty() ? "" : ", ") + counterpart;
  }
  std::string names;
  for (const std::string& name : fetch.names_in_data) {
    names += (names.empty() ? "" : ", ") + EscapeControlBytes(name);
  }
  return "  note: " + EscapeControlBytes(fetch.path) + " fetches entry points at run time (" +
         fetchers + (names.empty() ? "" : "; names in its data: " + names) +
         "): the addresses come from libhalyard.so" +
         (counterparts.empty() ? "" : "'s " + counterparts) +
         ", past libportico.so's per-name rules (redirects, replaced arguments, 801 answers)\n";
}

// through tells how the library was located. A given library takes precedence over one needed by a
// found libportico.so, which takes precedence over portico_needed. Otherwise the wording for a
// preloaded libportico.so is used.
std::string RuntimeLibraryLines(const RuntimeLibrary& library) {
  const std::string path = EscapeControlBytes(library.path);
  std::string through = " (for libportico.so preloaded)";
  if (library.given) {
    through = " (given)";
  } else if (!library.portico_path.empty()) {
    through = " (needed by " + EscapeControlBytes(library.portico_path) + ")";
  } else if (library.portico_needed) {
    through = " (as libportico.so, not found itself, would look for it preloaded)";
  }
  std::string text;
  switch (library.outcome) {
    case RuntimeLibrary::Outcome::kFound:
      text = "  runtime library: " + path + through + "\n";
      break;
    case RuntimeLibrary::Outcome::kLinkStub:
      text = "  runtime library is the link stub: " + path + through +
             " answers 34 (stub library) to every call that returns a status; next: put the folder "
             "of the real libhalyard.so in LD_LIBRARY_PATH, not the stub's\n";
      break;
    case RuntimeLibrary::Outcome::kNotFound:
      text = "  runtime library not found: " + path + through +
             "; next: install it where the dynamic linker finds it (then run ldconfig), or run "
             "with LD_LIBRARY_PATH=ITS_FOLDER\n";
      break;
  }
  // Candidates that were found but rejected are listed under whichever outcome applies.
  for (const std::string& rejected : library.rejected) {
    text += "    not usable: " + EscapeControlBytes(rejected) + "\n";
  }
  return text;
}

// This relies on replaced being set for every REPLACE import. For example: "-> X with kind =
// cudaMemcpyDeviceToHost (2)". The present/MISSING mark is added for any verdict whose presence
// was checked.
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

// Importers are joined with ", ", and each version is added in brackets after its path when it is
// not empty.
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

// The order is: the unserved own-code kinds (built-in, opens by name, defines names), then the
// served ones, fetch notes, verdict groups, libraries not found, the incomplete line, the runtime
// library, CUDA major notes, missing counterparts, and the summary line.
void AppendFile(const FileReport& report, const std::optional<std::string>& halyard,
                std::string& out) {
  out += EscapeControlBytes(report.path) + ":\n";
  AppendOwnCode(report, OwnCudaCode::kBuiltIn, false, "runtime-linked-in",
                std::string("NVIDIA's runtime is built in, so its calls never reach "
                            "libportico.so; ") +
                    kRebuild,
                out);
  AppendOwnCode(report, OwnCudaCode::kOpensByName, false, "opens-nvidia-library",
                std::string("loads NVIDIA's library itself and looks names up there, past a "
                            "preloaded libportico.so; next: run with LD_LIBRARY_PATH=") +
                    kDropInFolder + ", where that name finds libportico.so",
                out);
  AppendOwnCode(report, OwnCudaCode::kDefinesNames, false, "defines-cuda-names",
                "its own definitions take its calls of those names, which never reach "
                "libportico.so; next: rename them, or pass the calls on with "
                "dlsym(RTLD_NEXT, name)",
                out);
  AppendOwnCode(report, OwnCudaCode::kOpensByName, true, "opens-libportico",
                "loads libportico.so under NVIDIA's name, so its calls reach libportico.so", out);
  AppendOwnCode(report, OwnCudaCode::kInterposer, true, "interposer",
                "defines a few CUDA names and looks names up with dlsym: what it passes on with "
                "dlsym(RTLD_NEXT, name) reaches libportico.so when that is loaded after it",
                out);
  // An EntryIndex is constructed only when some object fetches entry points.
  if (!report.run_time_fetches.empty()) {
    const EntryIndex index;
    for (const RunTimeFetch& fetch : report.run_time_fetches) out += FetchLine(fetch, index);
  }
  // With no imports, the verdict loop below prints nothing, so this line stands in for every
  // group.
  if (report.imports.empty()) out += "  imports no CUDA names\n";
  for (Verdict verdict : kVerdictOrder) {
    int count = 0;
    // The comparison yields a bool, which adds 0 or 1.
    for (const ImportReport& import : report.imports) count += import.entry.verdict == verdict;
    if (count == 0) continue;
    out += "  " + std::string(VerdictName(verdict)) + " (" + std::to_string(count) +
           "): " + std::string(Meaning(verdict)) + "\n";
    for (const ImportReport& import : report.imports) {
      if (import.entry.verdict != verdict) continue;
      const std::string detail = Detail(import);
      out += "    " + EscapeControlBytes(import.name) + (detail.empty() ? "" : " " + detail) +
             "  " + Importers(import) + "\n";
      if (!import.hint.empty()) out += "      hint: " + import.hint + "\n";
    }
  }
  for (const UnresolvedLibrary& library : report.unresolved) {
    out += "  library not found: " + EscapeControlBytes(library.name) + " (needed by " +
           EscapeControlBytes(library.needed_by) + ")";
    if (library.nvidia) out += ": " + NvidiaLibraryAdvice(library.name);
    out += "\n";
    for (const std::string& rejected : library.rejected)
      out += "    not usable: " + EscapeControlBytes(rejected) + "\n";
  }
  // Only libraries other than NVIDIA's count here, since those are the ones that hide imports.
  // With two unresolved, one of them NVIDIA's, the line reads "1 needed library is not found".
  if (!report.complete()) {
    const size_t count = static_cast<size_t>(
        std::count_if(report.unresolved.begin(), report.unresolved.end(),
                      [](const UnresolvedLibrary& library) { return !library.nvidia; }));
    out += "  incomplete: " + std::to_string(count) + " needed librar" +
           (count == 1 ? "y is" : "ies are") + " not found, so what " +
           (count == 1 ? "it imports" : "they import") + " is not listed\n";
  }
  if (report.runtime_library) out += RuntimeLibraryLines(*report.runtime_library);
  // Majors equal to kPresentedCudaMajor get no note. When no evidence was recorded for a major,
  // the runtime's soname is shown in its place.
  for (int major : report.cuda_majors) {
    if (major == kPresentedCudaMajor) continue;
    auto evidence = report.cuda_major_evidence.find(major);
    out += "  note: built against CUDA " + std::to_string(major) + " (" +
           (evidence != report.cuda_major_evidence.end()
                ? EscapeControlBytes(evidence->second)
                : "libcudart.so." + std::to_string(major)) +
           "); libportico.so presents the CUDA " + std::to_string(kPresentedCudaMajor) +
           " declarations; next: rebuild against CUDA " + std::to_string(kPresentedCudaMajor) +
           "'s headers\n";
  }
  const Summary summary = Summarise(report);
  // The report's own runtime library path is preferred, then the halyard argument. Without either,
  // the MISSING line is skipped, since it would have no library to name.
  const std::optional<std::string> checked_against =
      report.runtime_library ? std::optional<std::string>(report.runtime_library->path) : halyard;
  if (summary.missing > 0 && checked_against) {
    out += "  " + std::to_string(summary.missing) + " counterpart" +
           (summary.missing == 1 ? " is" : "s are") + " MISSING from " +
           EscapeControlBytes(*checked_against) +
           ": the process ends at the first call of such an entry\n";
  }
  out += "  summary: " + SummaryLine(summary) + "\n";
}

}  // namespace

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  common::AppendControlEscapes(out, text);
  return out;
}

// The seven verdict and missing counts always appear; the later parts appear only when nonzero.
// For example, 2 libraries not found with 2 of them NVIDIA's gives no "(incomplete)", while 1 of
// them NVIDIA's adds it.
std::string SummaryLine(const Summary& summary) {
  return std::to_string(summary.forward) + " forward, " + std::to_string(summary.redirect) +
         " redirect, " + std::to_string(summary.replace) + " replace, " +
         std::to_string(summary.not_supported) + " not-supported, " +
         std::to_string(summary.not_provided) + " not-provided, " +
         std::to_string(summary.runtime_internal) + " runtime-internal, " +
         std::to_string(summary.missing) + " missing" +
         (summary.linked_in_runtime == 0
              ? ""
              : ", " + std::to_string(summary.linked_in_runtime) + " runtime-linked-in") +
         (summary.runtime_library_unusable == 0
              ? ""
              : ", " + std::to_string(summary.runtime_library_unusable) +
                    " runtime library not usable") +
         (summary.libraries_not_found == 0
              ? ""
              : ", " + std::to_string(summary.libraries_not_found) +
                    (summary.libraries_not_found == 1 ? " library" : " libraries") +
                    " not found" +
                    (summary.libraries_not_found > summary.nvidia_libraries_not_found
                         ? " (incomplete)"
                         : ""));
}

std::string FormatText(std::span<const FileReport> reports,
                       const std::optional<std::string>& halyard) {
  std::string out;
  for (const FileReport& report : reports) AppendFile(report, halyard, out);
  // A total line is written only when there is more than one file, summed over all the reports.
  if (reports.size() > 1) out += "total: " + SummaryLine(Summarise(reports)) + "\n";
  return out;
}

}  // namespace portico::check
