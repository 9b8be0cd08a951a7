/*
 * Compiles libportico.so's runtime and driver entry tables into one array of rows and classifies
 * CUDA names against it. Each row is expanded from the .def files through entry_rows.inc, and
 * EntryIndex maps names to those rows. Classify turns a row's kind into a verdict with its
 * "w"-prefixed counterpart, and names without a row fall to not-provided or runtime-internal.
 */
#include "entry_table.h"

namespace portico::check {
namespace {

using Kind = TableRow::Kind;

// entry_rows.inc is included once per table, with PORTICO_ENTRY_TABLE naming the .def file. Each
// row becomes a TableRow whose name and target are made into strings, and runtime rows come before
// driver rows.
#define PORTICO_ENTRY_ROW(kind, name, target, arg, value) \
  TableRow{#name, Kind::kind, #target, arg, value},
// clang-format off
constexpr TableRow kRows[] = {
#define PORTICO_ENTRY_TABLE "runtime_entries.def"
#include "entry_rows.inc"
#define PORTICO_ENTRY_TABLE "driver_entries.def"
#include "entry_rows.inc"
};
// clang-format on
#undef PORTICO_ENTRY_ROW

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::span<const TableRow> CompiledTableRows() { return kRows; }

std::string_view VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kForward:
      return "forward";
    case Verdict::kRedirect:
      return "redirect";
    case Verdict::kReplace:
      return "replace";
    case Verdict::kNotSupported:
      return "not-supported";
    case Verdict::kNotProvided:
      return "not-provided";
    case Verdict::kRuntimeInternal:
      return "runtime-internal";
  }
  // This value is reached only for a number outside the enumerators.
  return "";
}

bool IsCudaName(std::string_view name) {
  // For example, "cuInit" and "cudaFree" match, while "cube" does not, because its third character
  // is lower case.
  return name.starts_with("cuda") || name.starts_with("__cuda") ||
         (name.size() > 2 && name.starts_with("cu") && IsUpper(name[2]));
}

EntryIndex::EntryIndex(std::span<const TableRow> rows) {
  // emplace keeps the first row for a name that appears twice, so a runtime row wins over a driver
  // row. The map points into rows, which must outlive the index; the compiled rows are static.
  for (const TableRow& row : rows) rows_.emplace(row.name, &row);
}

EntryVerdict EntryIndex::Classify(std::string_view name) const {
  auto found = rows_.find(name);
  if (found == rows_.end()) {
    // nvcc's generated code calls these to register and launch kernels; only
    // NVIDIA's runtime library has them.
    if (name.starts_with("__cuda")) return {Verdict::kRuntimeInternal, "", std::nullopt};
    return {Verdict::kNotProvided, "", std::nullopt};
  }
  const TableRow& row = *found->second;
  // For example, the target cudaMalloc gives the counterpart wcudaMalloc.
  const std::string counterpart = "w" + std::string(row.target);
  switch (row.kind) {
    case Kind::kForward:
    case Kind::kForwardU8:
    case Kind::kForwardU16:
      // The narrow argument is only zero-extended on the way.
      return {Verdict::kForward, counterpart, std::nullopt};
    case Kind::kRedirect:
      return {Verdict::kRedirect, counterpart, std::nullopt};
    case Kind::kReplace:
      return {Verdict::kReplace, counterpart, Replacement{row.argument, row.value}};
    case Kind::kUnsupported:
    case Kind::kUnbound:
      // Both answer 801 and call nothing; an unbound entry has no counterpart.
      return {Verdict::kNotSupported, "", std::nullopt};
  }
  // This value is reached only for a kind outside the listed ones.
  return {Verdict::kNotProvided, "", std::nullopt};
}

}  // namespace portico::check
