// What libportico.so does with each CUDA name, from the two tables it is
// generated from, compiled in here: the command and the library read the same
// rows.
//
//   EntryIndex index;                                  // all 721 rows
//   EntryVerdict verdict = index.Classify("cudaMalloc");  // forward, wcudaMalloc
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "entry_row_kind.h"

namespace portico::check {

/// One row of the tables, as written.
using TableRow = portico::EntryRow;

/// The rows of runtime_entries.def, then those of driver_entries.def.
std::span<const TableRow> CompiledTableRows();

/// What happens to a call of an imported name. kRuntimeInternal is a
/// not-provided name of nvcc's registration and launch code (__cuda...).
enum class Verdict { kForward, kRedirect, kReplace, kNotSupported, kNotProvided, kRuntimeInternal };

/// The user-facing name of a verdict ("not-supported").
std::string_view VerdictName(Verdict verdict);

/// The argument a REPLACE entry overwrites, and its value.
struct Replacement {
  int argument;
  uint64_t value;
};

/// A name's verdict and, for the verdicts that bind one, its counterpart.
struct EntryVerdict {
  Verdict verdict;
  std::string counterpart;  // "w<target>", empty when nothing is bound
  std::optional<Replacement> replaced;
};

/// Whether a name belongs to the CUDA runtime or driver API: cuda..., cu
/// followed by an upper-case letter, or __cuda....
bool IsCudaName(std::string_view name);

/// The rows by name.
class EntryIndex {
 public:
  explicit EntryIndex(std::span<const TableRow> rows = CompiledTableRows());
  /// The verdict for a CUDA name; not-provided (runtime-internal for
  /// __cuda...) for names without a row.
  EntryVerdict Classify(std::string_view name) const;

 private:
  std::unordered_map<std::string_view, const TableRow*> rows_;
};

}  // namespace portico::check
