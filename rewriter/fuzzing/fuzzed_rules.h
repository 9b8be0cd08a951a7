// Rules and a text from a fuzzer's bytes, for the fuzz targets of the
// rewriting and of what is built on it.
//
// Two input layouts. Raw, for an input that begins with 0x01: selecting
// expressions, '\n', removal expressions, '\n', text; several expressions on
// one line are separated by 0x1F, and each selecting expression makes a rule
// with all the removal expressions.
// Generated, for any other input: its bytes choose rules from the expression
// language's whole grammar (see Generator), some removal expressions that do
// not compile, and a text made of the pieces the expressions look for. Now
// and then a piece is far larger than rules are (nesting tens of thousands
// of levels deep, a run of tens of thousands of pieces that match the empty
// string), and pieces and texts hold the characters that case folding
// matches with k and s, in long runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "expconf.h"

namespace regprune::fuzzing {

inline std::string Repeated(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

inline std::vector<std::string> Split(std::string_view line) {
  std::vector<std::string> parts;
  for (;;) {
    size_t separator = line.find('\x1f');
    parts.emplace_back(line.substr(0, separator));
    if (separator == std::string_view::npos) return parts;
    line.remove_prefix(separator + 1);
  }
}

// Turns bytes into choices, each taking as few bits as it needs, so that
// short inputs make whole rules; past the end every choice is the first.
class Generator {
 public:
  explicit Generator(std::string_view bytes) : bytes_(bytes) {}

  size_t Choose(size_t n) {
    size_t value = 0;
    for (size_t range = 1; range < n; range <<= 1) {
      if (bit_ >= bytes_.size() * 8) break;
      value = value << 1 | ((static_cast<unsigned char>(bytes_[bit_ / 8]) >> (bit_ % 8)) & 1);
      ++bit_;
    }
    return value % n;
  }
  template <size_t N>
  const char* OneOf(const char* const (&options)[N]) {
    return options[Choose(N)];
  }

  // An expression of up to `depth` levels of groups, alternations and
  // repetitions.
  std::string Expression(int depth) {
    std::string out = Concatenation(depth);
    while (depth > 0 && Choose(2) == 1) out += "|" + Concatenation(depth - 1);
    return out;
  }

  std::string Text() {
    static const char* const kPieces[] = {
        "abc", "xyz", "a", "b", "x", "y", "z", "(", ")", "|", "[", "]", "\\", ":", "-", " ",
        "\n", "\n", "1", "A", "\xC3\xA9", "\xCE\xB1", "\xFF", "\xE2\x84\xAA", "_", "\xEF\xBF\xBD",
        "k", "s", "K", "\xC5\xBF"};
    // Half the pieces are literals the expressions hold, which makes
    // matches likely. Some come as a run of a hundred and fifty, more places
    // of a literal than a match of an expression whose tries are bounded
    // can hold.
    // The model compiles each removal expression once per span: a large one
    // gets a text of few pieces.
    std::string out;
    for (size_t n = large_removal_ ? Choose(4) : Choose(24); n > 0; --n) {
      const std::string piece = literals_.empty() || Choose(2) == 0
                                    ? OneOf(kPieces)
                                    : literals_[Choose(literals_.size())];
      out += !large_removal_ && Choose(8) == 7 ? Repeated(piece, 150) : piece;
    }
    return out;
  }

  std::string Removal() {
    static const char* const kRemovals[] = {
        "(y)", "(y", "[b", "(a)|(b)", "(\\|)", "([[:alpha:]])", "(x*)", "^(.)", "(.)$", "(\n)",
        "(?P<", "(b?)", "(\\Q(\\E)", "([^a])", "(k)", "(s)"};
    switch (Choose(8)) {
      case 5:
      case 6: {
        in_removal_ = true;
        std::string out = "(" + Expression(1) + ")";
        in_removal_ = false;
        return out;
      }
      case 7: {
        large_removal_ = true;
        in_removal_ = true;
        std::string out = "(" + Large(0, false) + ")";
        in_removal_ = false;
        return out;
      }
      default:
        return OneOf(kRemovals);
    }
  }

 private:
  // Often a literal first, as rules begin, then up to three pieces.
  std::string Concatenation(int depth) {
    static const char* const kHeads[] = {"", "abc", "xyz", "ab", "kk", "ss"};
    std::string out = OneOf(kHeads);
    if (!out.empty()) literals_.push_back(out);
    // After kk or ss, often a repetition of what folds to its first letter.
    if ((out == "kk" || out == "ss") && Choose(2) == 1) out += FoldPartner() + "*";
    for (size_t n = Choose(4) + (depth > 0 || !out.empty() ? 0 : 1); n > 0; --n) out += Piece(depth);
    return out;
  }

  std::string Piece(int depth) {
    static const char* const kLiterals[] = {"abc", "xyz", "a", "y", "ab", ":"};
    static const char* const kEscapes[] = {
        "\\(", "\\|", "\\[", "\\]", "\\.", "\\\\", "\\x{79}", "\\x79", "\\171", "\\n",
        "\\x{FFFD}", "\\x0A", "\\012", "\\-", "\\:", "\\{"};
    static const char* const kClasses[] = {
        ".", "\\d", "\\D", "\\w", "\\W", "\\s", "\\S", "\\pL", "\\PL", "\\p{Greek}",
        "\\p{^Greek}", "\\pN", "\\p{Cc}"};
    // Members of a class in brackets: POSIX classes, and what would mean
    // something else outside brackets.
    static const char* const kPosixMembers[] = {"[:alpha:]", "[:^alpha:]", "[:digit:]", "[:space:]",
                                                "[:", "[:word:]"};
    static const char* const kMembers[] = {"(", "|", "[", ")", "\\]", "a", "b-y", "\\n",
                                           "-", "\\s", "\\pL", "\\x{79}", "\\\\"};
    static const char* const kAssertions[] = {"^", "$", "\\b", "\\B", "\\A", "\\z"};
    static const char* const kFlags[] = {"(?i)", "(?s)", "(?m)", "(?U)", "(?-s)", "(?i-s)", "(?)"};
    static const char* const kOpenings[] = {"(", "(?:", "(?i:", "(?s:", "(?P<n>", "(?-i:", "(?m:"};
    static const char* const kRepeats[] = {"*", "+", "?", "{2}", "{1,3}", "{0,}", "*?", "+?", "??",
                                           "{,2}", "{01}", "{"};
    std::string out;
    switch (Choose(depth > 0 ? 14 : 11)) {
      case 0:
      case 1:
      case 2:
        out = OneOf(kLiterals);
        literals_.push_back(out);
        break;
      case 5:
        out = OneOf(kEscapes);
        break;
      case 3:
      case 4: {
        out = "[";
        if (Choose(3) == 0) out += "^";
        if (Choose(4) == 0) out += "]";
        for (size_t n = Choose(3) + 1; n > 0; --n) {
          out += Choose(2) == 0 ? OneOf(kPosixMembers) : OneOf(kMembers);
        }
        out += "]";
        break;
      }
      case 6: {
        static const char* const kQuoted[] = {"|", "(", "[", "a", "y", "\\", "]", ")"};
        out = "\\Q";
        for (size_t n = Choose(4); n > 0; --n) out += OneOf(kQuoted);
        if (Choose(4) != 0) {
          out += "\\E";
        } else {
          quote_left_open_ = true;
        }
        break;
      }
      case 7:
        out = Choose(2) == 0 ? OneOf(kClasses) : OneOf(kAssertions);
        break;
      case 8:
        out = OneOf(kFlags);
        break;
      case 9:
        out = FoldPartner();
        if (Choose(2) == 0) out += "*";
        break;
      case 10:
        // Removal expressions are compiled once per span by the model: a
        // large one is made only by Removal, for a text without long runs.
        out = in_removal_ ? OneOf(kLiterals) : Large(depth);
        break;
      default:
        out = std::string(OneOf(kOpenings)) + Expression(depth - 1) + ")";
        break;
    }
    if (Choose(4) == 0) out += OneOf(kRepeats);
    return out;
  }

  // A character that folds to k or s, or k or s folded.
  std::string FoldPartner() {
    static const char* const kFoldPartners[] = {
        "(?i:\\x{212A})", "(?i:\\x{17F})", "(?i)\\x{212A}", "(?i:[\\x{212A}x])", "(?i:K)",
        "(?i:s)", "\\x{212A}", "\xC5\xBF", "(?i:\xE2\x84\xAA)"};
    return OneOf(kFoldPartners);
  }

  // Deep nesting or a long run of pieces that add no character, at one of
  // three sizes, the largest beyond what the expression reader follows.
  // Capturing groups only where `captures`: the engine takes seconds to give
  // the groups of one match of thousands of them, as a removal asks.
  std::string Large(int depth, bool captures = true) {
    static const size_t kSizes[] = {3, 300, 12'000};
    // Quoted, a large piece would be one long literal, whose prefilter
    // alone takes the sanitized engine longer than the time allowed.
    const size_t n = quote_left_open_ ? kSizes[0] : kSizes[Choose(3)];
    if (Choose(2) == 0) {
      static const char* const kOpenings[] = {"(?:", "(", "(?:x|", "(?i:"};
      const char* opening = OneOf(kOpenings);
      if (!captures && opening[1] != '?') opening = "(?:";
      return Repeated(opening, n) + Piece(depth > 0 ? depth - 1 : 0) + Repeated(")", n);
    }
    static const char* const kZeroWidth[] = {"\\Q\\E*", "(?:)", "\\s*", "\\Q\\E{1}", "\\b", "(?i)",
                                             "a*"};
    return "a" + Repeated(OneOf(kZeroWidth), n);
  }

  std::string_view bytes_;
  size_t bit_ = 0;
  bool in_removal_ = false;
  bool quote_left_open_ = false;  // a \Q without its \E has been made
  bool large_removal_ = false;
  std::vector<std::string> literals_;  // the literal pieces of the expressions so far
};

/// Fills `rules` and `text` from `input`; false for a raw input without its
/// two line feeds.
inline bool DecodeRulesAndText(std::string_view input, std::vector<Match>& rules,
                               std::string& text) {
  if (input.empty() || input[0] != '\x01') {
    Generator generate(input);
    for (size_t r = generate.Choose(2) + 1; r > 0; --r) {
      Match rule{generate.Expression(2), {}};
      for (size_t g = generate.Choose(3); g > 0; --g) rule.GroupRemove.push_back(generate.Removal());
      rules.push_back(std::move(rule));
    }
    text = generate.Text();
  } else {
    input.remove_prefix(1);
    size_t first = input.find('\n');
    if (first == std::string_view::npos) return false;
    size_t second = input.find('\n', first + 1);
    if (second == std::string_view::npos) return false;
    std::vector<std::string> removals = Split(input.substr(first + 1, second - first - 1));
    for (std::string& selecting : Split(input.substr(0, first))) {
      rules.push_back({std::move(selecting), removals});
    }
    text = input.substr(second + 1);
  }

  return true;
}

}  // namespace regprune::fuzzing
