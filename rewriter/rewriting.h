// Group-removal rewriting: the heart of regprune.
//
// For each rule in order, and for each of its removal expressions in order, a
// selection pass runs over the current text: the selecting expression finds
// successive non-overlapping spans, and inside each span every capturing group
// of every match of the removal expression is cut out. Everything outside the
// cut groups is copied unchanged.
//
//   Result<std::string> out = HandleExpconf(std::move(text), rules);
//
// Cost: the text is rewritten in its own buffer, since a pass only ever moves
// bytes towards the front; a text that is not valid UTF-8 also needs a
// shadow to search (see MatchingText) while a pass searches it. A pass over
// a text that lacks a literal every match of its selecting expression must
// hold does no search at all, and a pass that cuts nothing moves no byte.
// The literals every match of each rule begins with are found for all
// rules in one look at the text, and the passes try the engine only at
// their places, which each cut keeps true for the passes after it (see
// RulePlaces).
// HandleExpconf compiles, of each rule it reaches, only what the text may
// need (see CompiledRules::Compiling) and applies it; Rewrite applies rules
// compiled once to each of many texts. An expression that does not compile
// fails the rewriting where it is first needed, whether it is compiled or
// only checked: a selecting expression when its rule is reached, a removal
// expression when the first span of its pass needs it, never for a pass that
// selects nothing.
#pragma once

#include <re2/re2.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compiled_rules.h"
#include "expconf.h"
#include "result.h"

namespace regprune {

/// Told of what a rewriting does, for tools that show it. Offsets are those
/// of the text the current pass started from; the views it gets are valid
/// only during the call.
class RewriteObserver {
 public:
  virtual ~RewriteObserver() = default;
  /// Pass `removal` of rule `rule` (both from 0) starts over `text`.
  virtual void PassStarted(std::size_t rule, std::size_t removal, std::string_view text) = 0;
  /// The selecting expression selected [start, end); `rewritten` is false for
  /// an empty span right after the previous one, which is passed over.
  virtual void SpanSelected(std::size_t start, std::size_t end, bool rewritten) = 0;
  /// The pass cuts `bytes`, which stood at [start, start + bytes.size()).
  virtual void BytesCut(std::size_t start, std::string_view bytes) = 0;
};

/// The text after every rule; or, when an expression does not compile, the
/// error whose text is the whole "regexp: Compile(...)" message. `observer`,
/// when given, is told of every pass, span and cut.
Result<std::string> HandleExpconf(std::string text, const std::vector<Match>& rules,
                                  RewriteObserver* observer = nullptr);

/// The text after every rule of `rules`, as HandleExpconf gives it.
Result<std::string> Rewrite(std::string text, const CompiledRules& rules,
                            RewriteObserver* observer = nullptr);

/// The text after rule `rule` of `rules` alone, as HandleExpconf gives it
/// for a rule file of that rule only.
Result<std::string> RewriteByRule(std::string text, const CompiledRules& rules, size_t rule);

/// `span` without the bytes matched by the capturing groups of `removal`.
std::string removeGroupBytes(std::string_view span, const re2::RE2& removal);

}  // namespace regprune
