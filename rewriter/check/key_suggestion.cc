/*
 * Suggests a known key for a mistyped one. Each candidate and the key are lowercased in ASCII and
 * compared by an edit distance that counts swaps of neighbours. The distance is cut off above 2,
 * and a prefix or suffix relation of at least 3 characters counts as 2. The earliest candidate
 * with the smallest distance wins.
 */
#include "key_suggestion.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace regprune::check {
namespace {

constexpr std::size_t kMaxEdits = 2;
constexpr std::size_t kMinAffix = 3;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Only ASCII letters change; other bytes stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) between
// `a` and `b`. Keys are short; a key of any length is cut off early once no
// alignment can stay within `limit`.
std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t length_gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  // The length gap is a lower bound: "ab" against "abcde" returns 3 without building the table.
  if (length_gap > limit) return limit + 1;
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap of neighbours is one edit, so "teh" is 1 from "the".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The shorter string must be at least 3 characters and strictly shorter.
bool AffixOf(std::string_view shorter, std::string_view longer) {
  return shorter.size() >= kMinAffix && shorter.size() < longer.size() &&
         (longer.starts_with(shorter) || longer.ends_with(shorter));
}

}  // namespace

std::optional<std::string_view> NearestKnownKey(std::string_view key,
                                                std::span<const std::string_view> known) {
  const std::string lower_key = Lower(key);
  std::optional<std::string_view> best;
  // Starting at 3 accepts only distances up to 2.
  std::size_t best_distance = kMaxEdits + 1;
  for (std::string_view candidate : known) {
    const std::string lower = Lower(candidate);
    std::size_t distance = EditDistance(lower_key, lower, kMaxEdits);
    // "file" against "file_list" is more than 2 edits apart but counts as 2, so any candidate
    // within one edit still beats it.
    if (distance > kMaxEdits && (AffixOf(lower_key, lower) || AffixOf(lower, lower_key))) {
      distance = kMaxEdits;
    }
    // The strict comparison keeps the earliest of equally close candidates.
    if (distance < best_distance) {
      best_distance = distance;
      best = candidate;
    }
  }
  return best;
}

}  // namespace regprune::check
