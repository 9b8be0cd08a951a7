// Arbitrary bytes as a source file: the scan must end, and every call site
// and definition it reports must be an API name standing at its line and
// column, each after the one before, with no more arguments than the bytes
// after it could part. The per-thread stream's #define must name the macro,
// and what the calls import must be names of API form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "entry_table.h"
#include "source_imports.h"
#include "source_scan.h"

namespace {

// Where each line starts, the first at 0.
std::vector<size_t> LineStarts(std::string_view text) {
  std::vector<size_t> starts = {0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

size_t OffsetOf(const std::vector<size_t>& starts, portico::check::SourcePosition at) {
  if (at.line == 0 || at.line > starts.size() || at.column == 0) std::abort();
  return starts[at.line - 1] + at.column - 1;
}

void CheckSites(std::string_view text, const std::vector<size_t>& starts,
                const std::vector<portico::check::CallSite>& sites) {
  size_t last = 0;
  for (const portico::check::CallSite& site : sites) {
    const size_t offset = OffsetOf(starts, site.at);
    if (offset < last || !portico::check::IsApiCallName(site.name) ||
        text.substr(offset, site.name.size()) != site.name || site.arguments < 0 ||
        static_cast<size_t>(site.arguments) > text.size() - offset) {
      std::abort();
    }
    last = offset + site.name.size();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const portico::check::SourceScan scan = portico::check::ScanSource(text);
  const std::vector<size_t> starts = LineStarts(text);
  CheckSites(text, starts, scan.calls);
  CheckSites(text, starts, scan.definitions);
  if (scan.per_thread_stream) {
    const size_t offset = OffsetOf(starts, *scan.per_thread_stream);
    if (text.substr(offset, 34) != "CUDA_API_PER_THREAD_DEFAULT_STREAM") std::abort();
  }
  static const portico::check::EntryIndex index;
  for (const portico::check::CallSite& site : scan.calls) {
    const portico::check::CallImports imports =
        portico::check::ImportsOfCall(site, {true, true}, index);
    for (const portico::check::ImportedName& name : imports.names) {
      if (!portico::check::IsApiCallName(name.name)) std::abort();
    }
  }
  if (scan.kernels) {
    const size_t offset = OffsetOf(starts, *scan.kernels);
    if (text.substr(offset, 3) != "<<<" && text.substr(offset, 10) != "__global__") std::abort();
  }
  return 0;
}
