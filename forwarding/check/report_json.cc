// FormatJson (report_format.h): the verdicts for the checked files as one JSON
// object.
#include <string>
#include <string_view>

#include "replaced_argument.h"
#include "report_format.h"
#include "text_escaping.h"

namespace portico::check {
namespace {

// Names and paths come from files and may hold any bytes; a byte that is not
// UTF-8 becomes U+FFFD so the output stays valid JSON.
std::string Quoted(std::string_view text) {
  return common::JsonString(text, common::JsonControls::kNumbered);
}

// Absent values (no counterpart, no replacement, presence unknown, no hint) are written as null
// rather than left out, so every import object carries the same keys in the same order.
std::string Import(const ImportReport& import) {
  std::string out = "{\"name\": " + Quoted(import.name) +
                    ", \"verdict\": " + Quoted(VerdictName(import.entry.verdict)) +
                    ", \"counterpart\": " +
                    (import.entry.counterpart.empty() ? "null" : Quoted(import.entry.counterpart)) +
                    ", \"replaced\": ";
  if (import.entry.replaced) {
    // argument and value are always written as numbers. parameter and value_name come from the
    // table in replaced_argument.cc, so cudaMemcpyFromSymbol with argument 5 and value 7 gives
    // parameter "kind" and value_name null. An entry or argument with no row gives null for both.
    const std::optional<ReplacedArgument> argument =
        FindReplacedArgument(import.name, *import.entry.replaced);
    const auto or_null = [](std::string_view text) {
      return text.empty() ? std::string("null") : Quoted(text);
    };
    out += "{\"argument\": " + std::to_string(import.entry.replaced->argument) +
           ", \"value\": " + std::to_string(import.entry.replaced->value) +
           ", \"parameter\": " + or_null(argument ? argument->parameter : "") +
           ", \"value_name\": " + or_null(argument ? argument->value_name : "") + "}";
  } else {
    out += "null";
  }
  out += ", \"counterpart_present\": ";
  // There are three states. Unset, when no runtime library was checked or the verdict binds no
  // counterpart, is written as null; otherwise it is true or false.
  out += import.counterpart_present ? (*import.counterpart_present ? "true" : "false") : "null";
  out += ", \"imported_by\": [";
  for (size_t i = 0; i < import.imported_by.size(); ++i) {
    out += (i ? ", " : "") + Quoted(import.imported_by[i].path);
  }
  // versions runs parallel to imported_by. Entry i is the version importer i asks for, or null for
  // none, so both arrays always have the same length.
  out += "], \"versions\": [";
  for (size_t i = 0; i < import.imported_by.size(); ++i) {
    const std::string& version = import.imported_by[i].version;
    out += (i ? ", " : "") + (version.empty() ? std::string("null") : Quoted(version));
  }
  out += "], \"hint\": " + (import.hint.empty() ? std::string("null") : Quoted(import.hint));
  return out + "}";
}

// The switch covers all four kinds; the empty name after it is reached only for a value outside
// the enumerators.
std::string_view OwnCodeName(OwnCudaCode kind) {
  switch (kind) {
    case OwnCudaCode::kBuiltIn:
      return "built-in";
    case OwnCudaCode::kOpensByName:
      return "opens-by-name";
    case OwnCudaCode::kInterposer:
      return "interposer";
    case OwnCudaCode::kDefinesNames:
      return "defines-names";
  }
  return "";
}

// driver_library, runtime_library and each opened library's path are null when empty. An empty
// opened path means the search found nothing under that name.
std::string LinkedIn(const LinkedInRuntime& runtime) {
  std::string out = "{\"path\": " + Quoted(runtime.path) +
                    ", \"defined_entries\": " + std::to_string(runtime.defined_entries) +
                    ", \"examples\": [";
  for (size_t i = 0; i < runtime.examples.size(); ++i) {
    out += (i ? ", " : "") + Quoted(runtime.examples[i]);
  }
  const auto or_null = [](const std::string& text) {
    return text.empty() ? std::string("null") : Quoted(text);
  };
  out += "], \"driver_library\": " + or_null(runtime.driver_library) +
         ", \"runtime_library\": " + or_null(runtime.runtime_library) +
         ", \"kind\": " + Quoted(OwnCodeName(runtime.kind)) + ", \"opened\": [";
  for (size_t i = 0; i < runtime.opened.size(); ++i) {
    const OpenedLibrary& opened = runtime.opened[i];
    out += std::string(i ? ", " : "") + "{\"name\": " + Quoted(opened.name) +
           ", \"path\": " + or_null(opened.path) +
           ", \"libportico\": " + (opened.is_portico ? "true" : "false") + "}";
  }
  return out + "], \"served\": " + (runtime.served ? "true" : "false") + "}";
}

std::string Fetch(const RunTimeFetch& fetch) {
  std::string out = "{\"path\": " + Quoted(fetch.path) + ", \"fetchers\": [";
  for (size_t i = 0; i < fetch.fetchers.size(); ++i) {
    out += (i ? ", " : "") + Quoted(fetch.fetchers[i]);
  }
  out += "], \"names_in_data\": [";
  for (size_t i = 0; i < fetch.names_in_data.size(); ++i) {
    out += (i ? ", " : "") + Quoted(fetch.names_in_data[i]);
  }
  return out + "]}";
}

std::string_view OutcomeName(RuntimeLibrary::Outcome outcome) {
  switch (outcome) {
    case RuntimeLibrary::Outcome::kFound:
      return "found";
    case RuntimeLibrary::Outcome::kLinkStub:
      return "link-stub";
    case RuntimeLibrary::Outcome::kNotFound:
      return "not-found";
  }
  return "";
}

// null when no runtime library was looked for. needed_by is null when no libportico.so path
// records where the library was found from.
std::string Runtime(const std::optional<RuntimeLibrary>& library) {
  if (!library) return "null";
  return "{\"status\": " + Quoted(OutcomeName(library->outcome)) +
         ", \"path\": " + Quoted(library->path) +
         ", \"given\": " + (library->given ? "true" : "false") + ", \"needed_by\": " +
         (library->portico_path.empty() ? "null" : Quoted(library->portico_path)) + "}";
}

}  // namespace

// Each file starts on its own line indented two spaces, and each import on its own line indented
// four. Separators go before every element but the first, so no trailing comma appears.
std::string FormatJson(std::span<const FileReport> reports, std::span<const FileError> errors) {
  std::string out = "{\"files\": [";
  for (size_t f = 0; f < reports.size(); ++f) {
    const FileReport& report = reports[f];
    out += f ? ",\n  " : "\n  ";
    out += "{\"path\": " + Quoted(report.path) + ", \"imports\": [";
    for (size_t i = 0; i < report.imports.size(); ++i) {
      out += (i ? ",\n    " : "\n    ") + Import(report.imports[i]);
    }
    // An empty list closes on the same line as "[" instead of on a line of its own.
    out += report.imports.empty() ? "]" : "\n  ]";
    out += ", \"unresolved_libraries\": [";
    for (size_t i = 0; i < report.unresolved.size(); ++i) {
      out += (i ? ", " : "") + Quoted(report.unresolved[i].name);
    }
    // complete is still true when only NVIDIA libraries are unresolved, since those are not walked
    // into and hide no import.
    out += std::string("], \"complete\": ") + (report.complete() ? "true" : "false");
    out += ", \"cuda_major_versions\": [";
    bool first = true;
    // cuda_majors is a set, so the versions come out ascending and without duplicates. first
    // stands in for the index a set does not have.
    for (int major : report.cuda_majors) {
      out += (first ? "" : ", ") + std::to_string(major);
      first = false;
    }
    out += "], \"runtime_linked_in\": [";
    for (size_t i = 0; i < report.linked_in_runtimes.size(); ++i) {
      out += (i ? ", " : "") + LinkedIn(report.linked_in_runtimes[i]);
    }
    out += "], \"run_time_fetches\": [";
    for (size_t i = 0; i < report.run_time_fetches.size(); ++i) {
      out += (i ? ", " : "") + Fetch(report.run_time_fetches[i]);
    }
    out += "], \"runtime_library\": " + Runtime(report.runtime_library) + "}";
  }
  out += reports.empty() ? "]" : "\n]";
  out += ", \"errors\": [";
  for (size_t i = 0; i < errors.size(); ++i) {
    out += (i ? ", " : "") + std::string("{\"path\": ") + Quoted(errors[i].path) +
           ", \"reason\": " + Quoted(errors[i].reason) + "}";
  }
  out += "]";
  // The summary is computed over all reports together. nvidia_libraries_not_found is not written;
  // only the total libraries_not_found is.
  const Summary s = Summarise(reports);
  out += ", \"summary\": {\"forward\": " + std::to_string(s.forward) +
         ", \"redirect\": " + std::to_string(s.redirect) +
         ", \"replace\": " + std::to_string(s.replace) +
         ", \"not-supported\": " + std::to_string(s.not_supported) +
         ", \"not-provided\": " + std::to_string(s.not_provided) +
         ", \"runtime-internal\": " + std::to_string(s.runtime_internal) +
         ", \"missing\": " + std::to_string(s.missing) +
         ", \"libraries_not_found\": " + std::to_string(s.libraries_not_found) +
         ", \"runtime_linked_in\": " + std::to_string(s.linked_in_runtime) +
         ", \"runtime_library_unusable\": " + std::to_string(s.runtime_library_unusable) +
         "}}\n";
  return out;
}

}  // namespace portico::check
