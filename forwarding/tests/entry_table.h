// The library's own entry tables as data for the tests: one Entry per row of
// runtime_entries.def and driver_entries.def, with the address the dynamic
// linker gives the exported name.
#ifndef PORTICO_TESTS_ENTRY_TABLE_H
#define PORTICO_TESTS_ENTRY_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

/// The row kinds of the tables.
enum class EntryKind {
  kForward,
  kForwardU8,
  kForwardU16,
  kRedirect,
  kReplace,
  kUnsupported,
  kUnbound
};

/// One row of a table.
struct Entry {
  const char* name;
  EntryKind kind;
  const char* target;  // whose counterpart gets the call (forwarding kinds)
  int arg;             // the argument replaced or zero-extended, from 1
  uint64_t value;      // the replacement value
  const void* address;
  bool runtime;  // from the runtime-API table (else the driver-API one)

  /// Answers 801 itself instead of calling a counterpart.
  bool answers_not_supported() const {
    return kind == EntryKind::kUnsupported || kind == EntryKind::kUnbound;
  }
  /// The name of the counterpart the call reaches.
  std::string counterpart() const { return std::string("w") + target; }
};

// Declarations without parameter lists are enough: only the addresses are used.
#define FORWARD(name) extern "C" void name();
#define FORWARD_U8(name, arg) extern "C" void name();
#define FORWARD_U16(name, arg) extern "C" void name();
#define REDIRECT(name, target) extern "C" void name();
#define REPLACE(name, arg, value) extern "C" void name();
#define UNSUPPORTED(name) extern "C" void name();
#define UNBOUND(name) extern "C" void name();
#include "driver_entries.def"
#include "runtime_entries.def"
#undef FORWARD
#undef FORWARD_U8
#undef FORWARD_U16
#undef REDIRECT
#undef REPLACE
#undef UNSUPPORTED
#undef UNBOUND

/// All 721 rows, runtime table first, each in table order.
inline const std::vector<Entry>& AllEntries() {
  static const std::vector<Entry> entries = [] {
    std::vector<Entry> rows;
    bool runtime = true;
#define FORWARD(name) \
  rows.push_back({#name, EntryKind::kForward, #name, 0, 0, (const void*)&name, runtime});
#define FORWARD_U8(name, arg) \
  rows.push_back({#name, EntryKind::kForwardU8, #name, arg, 0, (const void*)&name, runtime});
#define FORWARD_U16(name, arg) \
  rows.push_back({#name, EntryKind::kForwardU16, #name, arg, 0, (const void*)&name, runtime});
#define REDIRECT(name, target) \
  rows.push_back({#name, EntryKind::kRedirect, #target, 0, 0, (const void*)&name, runtime});
#define REPLACE(name, arg, value) \
  rows.push_back({#name, EntryKind::kReplace, #name, arg, value, (const void*)&name, runtime});
#define UNSUPPORTED(name) \
  rows.push_back({#name, EntryKind::kUnsupported, "", 0, 0, (const void*)&name, runtime});
#define UNBOUND(name) \
  rows.push_back({#name, EntryKind::kUnbound, "", 0, 0, (const void*)&name, runtime});
#include "runtime_entries.def"
    runtime = false;
#include "driver_entries.def"
#undef FORWARD
#undef FORWARD_U8
#undef FORWARD_U16
#undef REDIRECT
#undef REPLACE
#undef UNSUPPORTED
#undef UNBOUND
    return rows;
  }();
  return entries;
}

#endif
