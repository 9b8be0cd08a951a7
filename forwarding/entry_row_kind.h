// One row of the entry tables, for code that reads the rows as data through
// entry_rows.inc: portico-check and the library's tests.
// A reader defines PORTICO_ENTRY_ROW(kind, name, target, arg, value) to make
// a portico::EntryRow{#name, EntryRowKind::kind, #target, arg, value}.
#pragma once

#include <cstdint>

namespace portico {

enum class EntryRowKind {
  kForward,
  kForwardU8,
  kForwardU16,
  kRedirect,
  kReplace,
  kUnsupported,
  kUnbound
};

/// One row, as written.
struct EntryRow {
  using Kind = EntryRowKind;
  const char* name;
  Kind kind;
  const char* target;  // whose counterpart gets the call; empty for the 801 kinds
  // REPLACE: the argument replaced; FORWARD_U8/U16: the one zero-extended
  // (from 1).
  int argument;
  uint64_t value;  // REPLACE: the value it gets
};

}  // namespace portico
