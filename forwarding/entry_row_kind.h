// The kinds of row in the entry tables, for code that reads the rows as data
// through entry_rows.inc, whose `kind` is one of these names.
#pragma once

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

}  // namespace portico
