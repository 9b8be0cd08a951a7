// The tree of an expression the engine accepts, and the parser that builds
// it: the pieces that decide which characters a match may take, with the
// rest (assertions, captures, flags that only move a match) read and set
// aside.
//
// The syntax read: literals and escapes (\a \f \t \n \r \v, octal, \xHH,
// \x{...}, escaped punctuation), \Q...\E, '.', classes in brackets (with a
// ']' or '^' first, ranges, escapes, POSIX classes such as [:alpha:] and
// [:^alpha:], Perl and Unicode classes), \d \s \w and their negations,
// \pL, \p{Name}, \p{^Name}, \PL, \P{Name}, the assertions ^ $ \A \z \b \B,
// the byte escape \C, groups (capturing, named (?P<name>...), non-capturing
// (?:...), with flags (?i-s:...)), flag settings (?imsU-imsU) that hold to
// the end of their group, alternation, and the repetitions * + ? {n} {n,}
// {n,m}, greedy or not; a '{' that does not begin a repetition is a literal.
//
// A class is not taken apart: it is kept as an expression of its own, for
// the engine to say what it matches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace regprune {

struct ExpressionNode {
  enum Kind {
    kEmpty,      // the empty string, or an assertion: matches no character
    kLiteral,    // `text`, in either case where `fold`
    kClass,      // one character of a class, a dot or a Perl or Unicode class
    kConcat,     // `children` one after another
    kAlternate,  // one of `children`
    kRepeat,     // `children[0]`, `min` to `max` times (max -1: no bound)
  };
  Kind kind = kEmpty;
  // kLiteral: its bytes; kClass: the class, as an expression of its own (in
  // a group with its flags).
  std::string text{};
  bool fold = false;
  bool quoted = false;  // kConcat of the characters of \Q...\E
  int min = 0;
  int max = -1;
  int height = 0;  // the levels of nodes below this one
  std::vector<ExpressionNode> children{};
};

/// A nesting deeper than this is not read: the parser recurses once per
/// group it is in, and a tree's destruction once per level of it. No
/// expression written by hand comes near it; the engine allows far more.
inline constexpr int kDeepestExpression = 200;

struct ParsedExpression {
  ExpressionNode root;
  /// The parse covered the whole text with constructs it knows, nested no
  /// deeper than kDeepestExpression; where not, nothing of `root` holds.
  bool ok = false;
  /// The capturing groups met.
  int captures = 0;
};

/// Parses `source`, an expression the engine accepts (an error in the text
/// is not looked for), in time linear in its length.
ParsedExpression ParseExpression(std::string_view source);

}  // namespace regprune
