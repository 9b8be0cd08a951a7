// Where a search goes on after a match: the two rules for empty matches.
//
// The selection pass and the removal search both find successive matches
// with the engine, and both must step past an empty match or find it again
// for ever; they step differently, and the rewritten text depends on it:
//
//   Selection pass (from search_at, match [start, end)): let w be the width
//   of the character at search_at (0 at the end). If search_at + w passes
//   end, the next search begins at search_at + w; else if search_at + 1
//   passes end, at search_at + 1; else at end.
//
//   Removal search (from at, match [start, end), the previous match's end):
//   an empty match at `at` is skipped when it starts where the previous
//   match ended, and the search moves one character on (one past the end at
//   the end); any other match is kept, and the search goes on from its end.
//
// Both are written once, here, for the rewriting and for the fuzz model
// that checks it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "utf8.h"

namespace regprune {

/// Where the selection pass searches next after a match ending at `end`
/// found by a search from `search_at` in `subject`.
inline size_t NextSelectionSearch(std::string_view subject, size_t search_at, size_t end) {
  const size_t width = common::Utf8CharLength(subject, search_at);
  if (search_at + width > end) return search_at + width;
  if (search_at + 1 > end) return search_at + 1;
  return end;
}

/// One step of the removal search in `subject`: the match [start, end) was
/// found searching from `at`; the match before it ended at `previous_end`.
struct RemovalStep {
  size_t next_at;  // where the next search begins
  bool skipped;    // the match is not one of its own
};
inline RemovalStep StepRemovalSearch(std::string_view subject, size_t at, size_t start, size_t end,
                                     std::optional<size_t> previous_end) {
  if (start == end && end == at) {
    return {at + (at < subject.size() ? common::Utf8CharLength(subject, at) : 1),
            start == previous_end};
  }
  return {end, false};
}

}  // namespace regprune
