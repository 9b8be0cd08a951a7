// What an expression's text says about its matches: the questions asked of
// its tree (expression_tree.h), each answered in one walk over it
// (expression_walker.h).
//
//   re2::RE2 compiled("\\b(?:cudaMemset|cudaMemcpy)\\s*\\(");
//   ExpressionReading reading = ReadExpression(compiled.pattern(), compiled);
//   // reading.understood: true; reading.first_literals: {"cudaMemcpy", "cudaMemset"}
//
// Only for expressions the engine has accepted: an error in the text is not
// looked for. Every answer errs on the safe side. A construct the parser does
// not know, a nesting deeper than it reads (a few hundred levels; the engine
// allows far more), or a count of capturing groups that differs from the
// engine's, leaves `understood` false, and then every answer is the one that
// allows anything. Reading takes time linear in the expression's length and
// stack bounded whatever its depth. BoundsAgree checks first literals
// against the engine's own bounds on its matches (PossibleMatchRange); the
// tests and the fuzz target use it, a run does not (it costs more than the
// rest of a compile). Whether a character class, a Perl or Unicode class or
// a dot can match a line feed is asked of the engine itself, by compiling
// that one class: the parser only has to know where a class begins and
// ends.
#pragma once

#include <re2/re2.h>

#include <string>
#include <string_view>
#include <vector>

namespace regprune {

struct ExpressionReading {
  /// The parse covered the whole text with constructs it knows, and found
  /// as many capturing groups as the engine.
  bool understood = false;
  /// Holds the any-byte escape \C, outside quoted text. Read even where the
  /// rest is not understood.
  bool any_byte = false;
  /// A match may hold a line feed (true unless understood shows otherwise).
  bool may_hold_line_feed = true;
  /// Every match begins with one of these (ASCII, none the prefix of
  /// another, sorted); empty where that is not known. Each has at least
  /// kShortestFirstLiteral bytes.
  std::vector<std::string> first_literals;
  /// Tries of the engine anchored at each place in a text where a first
  /// literal stands read each byte a bounded number of times in all, failed
  /// tries included: every repetition without a bound repeats one character
  /// that is no literal's first byte. Asked with the line-feed question.
  bool bounded_tries = false;
  /// Where tries are not bounded: an expression (of the engine's, with the
  /// assertions left out) that matches a beginning of every match, reaches
  /// past the first literals, and whose own tries are bounded; empty where
  /// there is none. Where a try of it fails, no match starts.
  std::string bounded_head;
};

/// Fewer bytes than this hardly narrow a search.
inline constexpr size_t kShortestFirstLiteral = 2;
/// Where tries are bounded, the pieces of a way through the expression other
/// than its unbounded repetitions take at most this many characters; so no
/// match holds more places where a first literal stands than this.
inline constexpr int kMostBoundedCharacters = 128;

/// Reads `source`, an expression the engine accepts, compiled as `compiled`
/// (whose count of capturing groups the reading is checked against).
/// The line-feed question compiles each class the expression holds, which
/// costs more than the rest: without `ask_line_feed` it is not asked, and
/// neither is the bounded-tries one: may_hold_line_feed stays true and
/// bounded_tries false.
ExpressionReading ReadExpression(std::string_view source, const re2::RE2& compiled,
                                 bool ask_line_feed = true);

/// The first literals ReadExpression gives `source`, an expression the
/// engine's parser accepts, read without its compiled form: so without the
/// check of the count of capturing groups against the engine's, and at a
/// fraction of a compile's cost. For deciding whether a text can hold a
/// match before anything is compiled.
std::vector<std::string> ReadFirstLiterals(std::string_view source);

/// Whether the least and the greatest match the engine deems possible for
/// `compiled` each begin with one of `literals` (true where it gives no
/// bounds, or there are no literals). A bound the engine cut short agrees
/// with a literal it begins.
bool BoundsAgree(const re2::RE2& compiled, const std::vector<std::string>& literals);

/// Whether `source`, an expression the engine accepts, holds the any-byte
/// escape \C outside quoted text.
bool HoldsAnyByteEscape(std::string_view source);

}  // namespace regprune
