// The library's own entry tables as data for the tests: one Entry per row of
// runtime_entries.def and driver_entries.def, with the address the dynamic
// linker gives the exported name.
#ifndef PORTICO_TESTS_TEST_ENTRY_TABLE_H
#define PORTICO_TESTS_TEST_ENTRY_TABLE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "entry_row_kind.h"
#include "halyard/halyard_call.h"

#define PORTICO_TEST_STRING(x) #x
#define PORTICO_TEST_NAME(x) PORTICO_TEST_STRING(x)
/// The one entry whose result is a structure (as the stand-in builds it).
inline constexpr const char* kStructureResultEntry =
    PORTICO_TEST_NAME(HALYARD_STRUCTURE_RESULT_ENTRY);
#undef PORTICO_TEST_NAME
#undef PORTICO_TEST_STRING

/// The row kinds of the tables.
using EntryKind = portico::EntryRowKind;

/// One row of a table, with what the tests know of it besides.
struct Entry : portico::EntryRow {
  const void* address;
  bool runtime;            // from the runtime-API table (else the driver-API one)
  bool returns_structure;  // its result is a structure, returned by value

  /// Answers 801 itself instead of calling a counterpart.
  bool answers_not_supported() const {
    return kind == EntryKind::kUnsupported || kind == EntryKind::kUnbound;
  }
  /// The name of the counterpart the call reaches.
  std::string counterpart() const { return std::string("w") + target; }
};

// Declarations without parameter lists are enough: only the addresses are used.
#define PORTICO_ENTRY_ROW(kind, name, target, arg, value) extern "C" void name();
#define PORTICO_ENTRY_TABLE "runtime_entries.def"
#include "entry_rows.inc"
#define PORTICO_ENTRY_TABLE "driver_entries.def"
#include "entry_rows.inc"
#undef PORTICO_ENTRY_ROW

/// All 721 rows, runtime table first, each in table order.
inline const std::vector<Entry>& AllEntries() {
  static const std::vector<Entry> entries = [] {
    std::vector<Entry> rows;
    bool runtime = true;
#define PORTICO_ENTRY_ROW(kind, name, target, arg, value)                                    \
  rows.push_back({{#name, EntryKind::kind, #target, arg, value}, (const void*)&name, runtime, \
                  std::strcmp(#name, kStructureResultEntry) == 0});
#define PORTICO_ENTRY_TABLE "runtime_entries.def"
#include "entry_rows.inc"
    runtime = false;
#define PORTICO_ENTRY_TABLE "driver_entries.def"
#include "entry_rows.inc"
#undef PORTICO_ENTRY_ROW
    return rows;
  }();
  return entries;
}

#endif
