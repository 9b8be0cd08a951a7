#include "source_imports.h"

#include <utility>

#include "api_name_mapping.h"
#include "cuda_api_names.h"

namespace portico::check {
namespace {

// The overload of a header-only name that a call with that many arguments
// reaches, or null when it reaches the C declaration. Where a template and
// a function for void pointers both take the count (cudaMallocHost(&p, n) on
// a float*, an occupancy query on a kernel), the template matches the typed
// argument better, and the function one cast to a void pointer.
const HeaderOnlyOverload* ChosenOverload(const CallSite& site) {
  const HeaderOnlyOverload* chosen = nullptr;
  for (const HeaderOnlyOverload& overload : HeaderOnlyOverloads(site.name)) {
    if (!overload.Takes(site.arguments)) continue;
    if (chosen == nullptr || chosen->is_template == site.void_pointer_cast) chosen = &overload;
  }
  if (chosen == nullptr || !DeclarationTakes(site.name, site.arguments)) return chosen;
  return chosen->is_template && !site.void_pointer_cast ? chosen : nullptr;
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    words.push_back(text.substr(0, space));
    text = space == std::string_view::npos ? "" : text.substr(space + 1);
  }
  return words;
}

void Join(std::string& text, std::string_view more) {
  if (!text.empty()) text += "; ";
  text += more;
}

// The headers' macros applied to a name a call or a header's body imports.
ImportedName Renamed(std::string_view name, PerThreadStream per_thread, std::string how) {
  ImportedName imported{std::string(name), "", std::move(how)};
  if (const HeaderMapping* mapping = FindHeaderMapping(name)) {
    imported.name = std::string(mapping->Imported());
    const std::string header(MappingHeader(name));
    if (imported.name != name) Join(imported.how, header + " maps the name");
    if (mapping->cuda13 != imported.name) {
      imported.cuda13 = std::string(mapping->cuda13);
      if (imported.name == name) {
        Join(imported.how, "CUDA 13's " + header + " maps it to " + imported.cuda13);
      } else {
        Join(imported.how, mapping->cuda13 == name ? "CUDA 13's leaves it alone"
                                                   : "CUDA 13's maps it to " + imported.cuda13);
      }
    }
  }
  if (name.starts_with("cuda") ? per_thread.runtime : per_thread.driver) {
    if (const std::string_view suffix = PerThreadSuffix(name); !suffix.empty()) {
      imported.name += suffix;
      if (!imported.cuda13.empty()) imported.cuda13 += suffix;
      Join(imported.how, "CUDA_API_PER_THREAD_DEFAULT_STREAM renames it");
    }
  }
  return imported;
}

}  // namespace

bool IsKnownCudaFunction(std::string_view name, const EntryIndex& index) {
  if (IsCudaFunctionName(name) || FindHeaderMapping(name) != nullptr ||
      !HeaderOnlyOverloads(name).empty()) {
    return true;
  }
  const Verdict verdict = index.Classify(name).verdict;
  return verdict != Verdict::kNotProvided && verdict != Verdict::kRuntimeInternal;
}

CallImports ImportsOfCall(const CallSite& site, PerThreadStream per_thread,
                          const EntryIndex& index) {
  if (IsCudaTypeName(site.name)) return {CallKind::kNotACall, {}};
  if (IsDeviceOnlyFunctionName(site.name)) return {CallKind::kDeviceOnly, {}};
  if (const HeaderOnlyOverload* overload = ChosenOverload(site)) {
    const std::vector<std::string_view> called = Words(overload->imports);
    if (called.empty()) return {CallKind::kImportsNothing, {}};
    CallImports imports{CallKind::kApiCall, {}};
    for (std::string_view name : called) {
      std::string how;
      if (name != site.name) {
        how = "cuda_runtime.h's inline " + site.name + " for " + std::to_string(site.arguments) +
              (site.arguments == 1 ? " argument" : " arguments") + " calls it";
      }
      imports.names.push_back(Renamed(name, per_thread, std::move(how)));
    }
    return imports;
  }
  if (!IsKnownCudaFunction(site.name, index)) return {CallKind::kNotCudaName, {}};
  return {CallKind::kApiCall, {Renamed(site.name, per_thread, "")}};
}

}  // namespace portico::check
