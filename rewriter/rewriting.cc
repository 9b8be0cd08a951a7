#include "rewriting.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "expression.h"
#include "large_buffer.h"
#include "matching_text.h"
#include "utf8.h"

namespace regprune {
namespace {

using re2::RE2;
using re2::StringPiece;

constexpr size_t kNoOffset = static_cast<size_t>(-1);

StringPiece Piece(std::string_view text) { return StringPiece(text.data(), text.size()); }

// Working storage of group removal, kept across the spans of a pass so that
// a span costs no allocation.
struct RemovalScratch {
  std::vector<StringPiece> groups;
  std::vector<std::pair<size_t, size_t>> cuts;
};

// Appends `span` to `out` less the capturing groups of every match of
// `removal`. A byte is cut when it lies in any group that took part in its
// match, so nested groups, overlapping groups and groups that took no part are
// all handled.
void AppendWithoutGroups(std::string& out, std::string_view span, const RE2& removal,
                         bool span_known_valid, RemovalScratch& scratch) {
  const int group_count = removal.NumberOfCapturingGroups();
  if (group_count <= 0 || span.empty()) {
    out.append(span);
    return;
  }
  MatchingText matching(span, span_known_valid);
  const std::string_view subject = matching.subject();
  const StringPiece subject_piece = Piece(subject);
  std::vector<StringPiece>& groups = scratch.groups;
  groups.resize(group_count + 1);
  std::vector<std::pair<size_t, size_t>>& cuts = scratch.cuts;

  size_t copied_up_to = 0;  // in span offsets
  size_t at = 0;
  size_t previous_end = kNoOffset;
  while (at <= subject.size()) {
    if (!removal.Match(subject_piece, at, subject.size(), RE2::UNANCHORED, groups.data(),
                       group_count + 1)) {
      break;
    }
    const size_t start = groups[0].data() - subject.data();
    const size_t end = start + groups[0].size();
    bool skipped = false;
    if (start == end && end == at) {
      // An empty match right after the previous match is not a match of its own.
      skipped = start == previous_end;
      at += at < subject.size() ? Utf8CharLength(subject, at) : 1;
    } else {
      at = end;
    }
    previous_end = end;
    if (skipped) continue;

    cuts.clear();
    for (int g = 1; g <= group_count; ++g) {
      if (groups[g].data() == nullptr || groups[g].empty()) continue;
      size_t group_start = groups[g].data() - subject.data();
      cuts.emplace_back(group_start, group_start + groups[g].size());
    }
    std::sort(cuts.begin(), cuts.end());
    for (auto [cut_start, cut_end] : cuts) {
      size_t from = matching.ToOriginal(cut_start);
      size_t to = matching.ToOriginal(cut_end);
      if (from > copied_up_to) out.append(span.substr(copied_up_to, from - copied_up_to));
      copied_up_to = std::max(copied_up_to, to);
    }
  }
  out.append(span.substr(copied_up_to));
}

// One selection pass of `selecting` over `text` into `result`, cutting with
// the removal expression `removal_source`, compiled only once a span needs it.
Result<std::monostate> RunSelectionPass(std::string_view text, const RE2& selecting,
                                        const std::string& removal_source, std::string& result) {
  const bool valid = IsValidUtf8(text);
  MatchingText matching(text, valid);
  const std::string_view subject = matching.subject();
  const StringPiece subject_piece = Piece(subject);
  std::unique_ptr<RE2> removal;
  RemovalScratch scratch;

  result.clear();
  ReserveLargeBuffer(result, text.size());
  size_t last_end = 0;      // in subject offsets
  size_t copied_up_to = 0;  // in text offsets
  size_t search_at = 0;
  StringPiece found;
  while (search_at <= subject.size()) {
    if (!selecting.Match(subject_piece, search_at, subject.size(), RE2::UNANCHORED, &found, 1)) {
      break;
    }
    const size_t start = found.data() - subject.data();
    const size_t end = start + found.size();
    const size_t text_start = matching.ToOriginal(start);
    result.append(text.substr(copied_up_to, text_start - copied_up_to));
    copied_up_to = text_start;
    if (end > last_end || start == 0) {
      if (!removal) {
        auto compiled = CompileExpression(removal_source);
        if (!compiled.ok()) return compiled.error();
        removal = std::move(compiled).value();
      }
      const size_t text_end = matching.ToOriginal(end);
      AppendWithoutGroups(result, text.substr(text_start, text_end - text_start), *removal, valid,
                          scratch);
      copied_up_to = text_end;
    }
    last_end = end;
    const size_t width = Utf8CharLength(subject, search_at);
    if (search_at + width > end) {
      search_at += width;
    } else if (search_at + 1 > end) {
      search_at += 1;
    } else {
      search_at = end;
    }
  }
  result.append(text.substr(copied_up_to));
  return std::monostate{};
}

}  // namespace

std::string removeGroupBytes(std::string_view span, const RE2& removal) {
  std::string out;
  out.reserve(span.size());
  RemovalScratch scratch;
  AppendWithoutGroups(out, span, removal, false, scratch);
  return out;
}

Result<std::string> HandleExpconf(std::string_view text, const std::vector<Match>& rules) {
  // Each pass reads one buffer and writes the other, so the memory of earlier
  // passes is reused instead of allocated afresh.
  std::string current, next;
  bool rewritten = false;
  for (const Match& rule : rules) {
    auto selecting = CompileExpression(rule.Expstr);
    if (!selecting.ok()) return selecting.error();
    for (const std::string& removal : rule.GroupRemove) {
      auto pass = RunSelectionPass(rewritten ? std::string_view(current) : text, *selecting.value(),
                                   removal, next);
      if (!pass.ok()) return pass.error();
      current.swap(next);
      rewritten = true;
    }
  }
  if (!rewritten) {
    ReserveLargeBuffer(current, text.size());
    current.assign(text);
  }
  return current;
}

}  // namespace regprune
