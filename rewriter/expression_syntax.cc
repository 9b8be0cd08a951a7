#include "expression_syntax.h"

#include <re2/re2.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "expression_tree.h"
#include "expression_walker.h"
#include "literal_search.h"
#include "utf8.h"

namespace regprune {
namespace {

using Node = ExpressionNode;

// Classes are asked of the engine by compiling each, which costs the engine
// more than linear time in some classes' length (it searches ahead for the
// end of "[:" at each one). A class longer than this is not asked: it is
// taken to match anything.
constexpr size_t kLongestClassAsked = 4096;

// The first literals are searched for together, so no more of them are kept
// than one search looks for.
constexpr size_t kMostFirstLiterals = LiteralSearch::kMostTogether;

// The engine's answers about expressions of one character (the classes, and
// literals under case folding): whether such an expression matches a given
// byte. Each is compiled once, however often it stands in the expression and
// whichever question asks about it, and each byte is asked of it once.
class CharacterProbe {
 public:
  /// Whether `pattern` matches `byte`; none where the engine cannot say (the
  /// pattern is longer than is asked, or the engine refuses it).
  std::optional<bool> Matches(const std::string& pattern, char byte) {
    auto [known, inserted] = known_.try_emplace(pattern);
    Answers& answers = known->second;
    if (inserted && pattern.size() <= kLongestClassAsked) {
      auto compiled = std::make_unique<re2::RE2>(pattern, re2::RE2::Quiet);
      if (compiled->ok()) answers.compiled = std::move(compiled);
    }
    if (answers.compiled == nullptr) return std::nullopt;
    const auto at = static_cast<unsigned char>(byte);
    if (!answers.asked[at]) {
      answers.asked[at] = true;
      answers.matched[at] = re2::RE2::FullMatch(re2::StringPiece(&byte, 1), *answers.compiled);
    }
    return answers.matched[at];
  }

 private:
  struct Answers {
    std::unique_ptr<re2::RE2> compiled;  // none where the engine is not asked
    std::bitset<256> asked;
    std::bitset<256> matched;
  };
  std::map<std::string, Answers> known_;
};

// Whether some match of `node` may hold a line feed. A class the engine
// cannot answer for is taken to match one.

// Whether some match of a node may hold a line feed. A class the engine
// cannot answer for is taken to match one.
class LineFeedQuestion final : public ExpressionWalker<bool> {
 public:
  explicit LineFeedQuestion(CharacterProbe& probe) : probe_(probe) {}

 private:
  bool PreVisit(const Node& node, bool* stop) override {
    *stop = true;
    switch (node.kind) {
      case Node::kEmpty:
        return false;
      case Node::kLiteral:
        return node.text.find('\n') != std::string::npos;
      case Node::kClass:
        return probe_.Matches(node.text, '\n').value_or(true);
      case Node::kRepeat:
        if (node.max == 0) return false;
        break;
      case Node::kConcat:
      case Node::kAlternate:
        break;
    }
    *stop = false;
    return false;
  }

  // The first child that may hold one answers for all.
  bool Take(const Node&, bool& so_far, bool child) override {
    so_far = child;
    return !child;
  }

  bool PostVisit(const Node&, bool so_far) override { return so_far; }

  CharacterProbe& probe_;
};

// Whether tries of the engine anchored at each place of a first literal
// read each byte of a text a bounded number of times in all, however many
// of them fail. A try reads the longest prefix of some match that stands
// there, and one byte more. Where every repetition without a bound repeats
// one character of a class that takes no first byte of a first literal,
// such a prefix holds a place of a first literal only where one of the
// other pieces took its first byte; along one way through the expression
// those take at most Finite(root) characters. So a byte is read by at
// most Finite(root) + 2 tries: the one from the earliest place whose read
// reaches it, and those from places inside that read.
class BoundedTriesQuestion final : public ExpressionWalker<std::optional<int>> {
 public:
  BoundedTriesQuestion(const std::vector<std::string>& first_literals, CharacterProbe& probe)
      : probe_(probe) {
    for (const std::string& literal : first_literals) first_bytes_ += literal[0];
  }

  bool Bounded(const Node& root) { return Finite(root).has_value(); }

  /// How many of the leading pieces of `concat` make a run whose tries are
  /// bounded: the longest such run, found in one pass over the pieces.
  size_t BoundedLead(const Node& concat) {
    int sum = 0;
    size_t count = 0;
    for (const Node& child : concat.children) {
      const std::optional<int> part = Finite(child);
      if (!part || (sum += *part) > kMostFinite) break;
      ++count;
    }
    return count;
  }

 private:
  // Beyond this many, the bound is too loose to be worth the tries.
  static constexpr int kMostFinite = kMostBoundedCharacters;

  // The most characters a way through `node` takes other than by unbounded
  // repetitions of such a class; none where an unbounded repetition of
  // something else stands in it.
  std::optional<int> Finite(const Node& node) { return Walk(node); }

  std::optional<int> PreVisit(const Node& node, bool* stop) override {
    *stop = true;
    switch (node.kind) {
      case Node::kEmpty:
        return 0;
      case Node::kLiteral:
        return static_cast<int>(node.text.size());
      case Node::kClass:
        return 1;
      case Node::kRepeat:
        if (node.max == 0) return 0;
        break;
      case Node::kConcat:
      case Node::kAlternate:
        break;
    }
    *stop = false;
    return 0;  // a concatenation's sum, an alternation's most
  }

  bool Take(const Node& node, std::optional<int>& so_far, std::optional<int> child) override {
    switch (node.kind) {
      case Node::kConcat:
        if (!child || (*so_far += *child) > kMostFinite) {
          so_far.reset();
          return false;
        }
        return true;
      case Node::kAlternate:
        if (!child) {
          so_far.reset();
          return false;
        }
        so_far = std::max(*so_far, *child);
        return true;
      default:  // a repetition's one child
        so_far = child;
        return false;
    }
  }

  std::optional<int> PostVisit(const Node& node, std::optional<int> so_far) override {
    if (node.kind != Node::kRepeat || !so_far) return so_far;
    const int once = *so_far;
    if (node.max < 0) {
      if (once == 0 || TakesNoFirstByte(node.children[0])) return 0;
      return std::nullopt;
    }
    if (static_cast<long>(once) * node.max > kMostFinite) return std::nullopt;
    return once * node.max;
  }

  // Whether `node` is one character that is no first byte of a first literal.
  // A character under case folding may match letters far from it (U+212A
  // KELVIN SIGN matches k, U+017F LONG S matches s): the engine, whose
  // folding that is, is asked, as it is for a class.
  bool TakesNoFirstByte(const Node& node) {
    if (node.kind == Node::kLiteral) {
      if (common::Utf8CharLength(node.text, 0) != node.text.size()) return false;
      if (node.fold) {
        return EngineMatchesNoFirstByte("(?i:" + re2::RE2::QuoteMeta(node.text) + ")");
      }
      return node.text.size() > 1 || first_bytes_.find(node.text[0]) == std::string::npos;
    }
    if (node.kind != Node::kClass) return false;
    return EngineMatchesNoFirstByte(node.text);
  }

  // Whether `pattern`, an expression of one character, matches none of the
  // first bytes; not where the engine cannot say.
  bool EngineMatchesNoFirstByte(const std::string& pattern) {
    return std::all_of(first_bytes_.begin(), first_bytes_.end(), [&](char b) {
      return probe_.Matches(pattern, b) == false;
    });
  }

  CharacterProbe& probe_;
  std::string first_bytes_;
};

// An expression of the engine's own that matches at least what a node
// matches, the assertions left out (so also where they would not hold).
class UnparsedQuestion final : public ExpressionWalker<std::string> {
 public:
  // For pieces one after another.
  std::string Pieces(std::span<const Node> pieces) {
    std::string all;
    for (const Node& piece : pieces) all += Walk(piece);
    return all;
  }

 private:
  std::string PreVisit(const Node& node, bool* stop) override {
    *stop = true;
    switch (node.kind) {
      case Node::kEmpty:
        return "";
      case Node::kLiteral:
        return node.fold ? "(?i:" + re2::RE2::QuoteMeta(node.text) + ")"
                         : re2::RE2::QuoteMeta(node.text);
      case Node::kClass:
        return node.text;  // in a group of its own
      case Node::kAlternate:
        *stop = false;
        return "(?:";
      case Node::kConcat:
      case Node::kRepeat:
        break;
    }
    *stop = false;
    return "";
  }

  bool Take(const Node& node, std::string& so_far, std::string child) override {
    if (node.kind == Node::kRepeat) {
      so_far = std::move(child);
      return false;
    }
    so_far += child;
    if (node.kind == Node::kAlternate) so_far += '|';
    return true;
  }

  std::string PostVisit(const Node& node, std::string so_far) override {
    if (node.kind == Node::kAlternate) {
      if (so_far.ends_with('|')) so_far.pop_back();
      return so_far + ")";
    }
    if (node.kind != Node::kRepeat) return so_far;
    std::string repeated =
        node.children[0].kind == Node::kClass ? std::move(so_far) : "(?:" + so_far + ")";
    if (node.min == 0 && node.max < 0) return repeated + "*";
    if (node.min == 1 && node.max < 0) return repeated + "+";
    repeated += "{" + std::to_string(node.min) + ",";
    if (node.max >= 0) repeated += std::to_string(node.max);
    return repeated + "}";
  }
};

// Strings every match of a node begins with; `complete` where every match is
// exactly one of them.
struct Prefixes {
  std::vector<std::string> strings;
  bool complete = false;
};

// How a byte string can be told apart in a literal search: exactly, unless
// case folding lets another character match one of its characters. Folding
// touches the ASCII letters, and characters beyond ASCII are left to the
// engine.
bool ExactUnderFold(std::string_view bytes) {
  return std::none_of(bytes.begin(), bytes.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalpha(u);
  });
}

// The prefixes of a node's matches.
class PrefixesQuestion final : public ExpressionWalker<Prefixes> {
 public:
  // For pieces one after another.
  Prefixes Pieces(std::span<const Node> pieces) {
    Prefixes all{{""}, true};
    for (const Node& piece : pieces) {
      if (!TakePiece(all, Walk(piece))) break;
    }
    return all;
  }

 private:
  static Prefixes NothingKnown() { return Prefixes{{""}, false}; }

  Prefixes PreVisit(const Node& node, bool* stop) override {
    *stop = true;
    switch (node.kind) {
      case Node::kEmpty:
        return {{""}, true};
      case Node::kLiteral:
        if (node.fold && !ExactUnderFold(node.text)) return NothingKnown();
        return {{node.text}, true};
      case Node::kClass:
        return NothingKnown();
      case Node::kConcat:
        *stop = false;
        return {{""}, true};
      case Node::kAlternate:
        *stop = false;
        return {{}, true};
      case Node::kRepeat:
        if (node.max == 0) return {{""}, true};
        if (node.min == 0 && node.max != 1) return NothingKnown();
        *stop = false;
        return {};
    }
    return NothingKnown();
  }

  bool Take(const Node& node, Prefixes& so_far, Prefixes child) override {
    switch (node.kind) {
      case Node::kConcat:
        return TakePiece(so_far, std::move(child));
      case Node::kAlternate:
        so_far.complete = so_far.complete && child.complete;
        so_far.strings.insert(so_far.strings.end(), child.strings.begin(), child.strings.end());
        if (so_far.strings.size() <= kMostFirstLiterals) return true;
        so_far = NothingKnown();
        return false;
      default:  // a repetition's one child
        so_far = std::move(child);
        return false;
    }
  }

  Prefixes PostVisit(const Node& node, Prefixes so_far) override {
    if (node.kind != Node::kRepeat) return so_far;
    if (node.min >= 1) {
      so_far.complete = so_far.complete && node.min == 1 && node.max == 1;
      return so_far;
    }
    if (node.max == 1 && so_far.complete) {
      so_far.strings.push_back("");
      return so_far;
    }
    return NothingKnown();
  }

  // Takes the prefixes of the next piece of a concatenation into those of
  // the pieces before it; false where the pieces after it add nothing.
  static bool TakePiece(Prefixes& all, Prefixes next) {
    if (all.strings.size() * next.strings.size() > kMostFirstLiterals) {
      all.complete = false;
      return false;
    }
    if (next.strings.size() == 1) {
      // Grown in place: a long run of literals costs its length, not its
      // length squared.
      for (std::string& head : all.strings) head += next.strings[0];
      all.complete = next.complete;
      return all.complete;
    }
    std::vector<std::string> joined;
    for (const std::string& head : all.strings) {
      for (const std::string& tail : next.strings) joined.push_back(head + tail);
    }
    all = {std::move(joined), next.complete};
    return all.complete;
  }
};

// The literals to search for: each cut at its first byte beyond ASCII, and
// those that begin with another one dropped (where the longer one stands,
// so does the shorter).
std::vector<std::string> FirstLiterals(std::vector<std::string> strings) {
  for (std::string& s : strings) {
    auto beyond = std::find_if(s.begin(), s.end(),
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    s.erase(beyond, s.end());
    if (s.size() < kShortestFirstLiteral) return {};
  }
  std::sort(strings.begin(), strings.end());
  std::vector<std::string> kept;
  for (std::string& s : strings) {
    if (!kept.empty() && s.starts_with(kept.back())) continue;
    kept.push_back(std::move(s));
  }
  return kept;
}

}  // namespace

ExpressionReading ReadExpression(std::string_view source, const re2::RE2& compiled,
                                 bool ask_line_feed) {
  ExpressionReading reading;
  reading.any_byte = HoldsAnyByteEscape(source);
  const ParsedExpression parsed = ParseExpression(source);
  if (!parsed.ok || !compiled.ok() || compiled.NumberOfCapturingGroups() != parsed.captures) {
    return reading;
  }
  const Node& root = parsed.root;
  reading.understood = true;
  CharacterProbe probe;
  reading.may_hold_line_feed = !ask_line_feed || LineFeedQuestion(probe).Walk(root);
  reading.first_literals = FirstLiterals(PrefixesQuestion().Walk(root).strings);
  if (ask_line_feed && !reading.first_literals.empty()) {
    BoundedTriesQuestion question(reading.first_literals, probe);
    reading.bounded_tries = question.Bounded(root);
    if (!reading.bounded_tries && root.kind == Node::kConcat) {
      // The longest run of leading pieces whose tries are bounded, where
      // it tells more than the first literals do.
      const std::span<const Node> head(root.children.data(), question.BoundedLead(root));
      if (!head.empty() && !PrefixesQuestion().Pieces(head).complete) {
        reading.bounded_head = UnparsedQuestion().Pieces(head);
      }
    }
  }
  return reading;
}

std::vector<std::string> ReadFirstLiterals(std::string_view source) {
  const ParsedExpression parsed = ParseExpression(source);
  if (!parsed.ok) return {};
  return FirstLiterals(PrefixesQuestion().Walk(parsed.root).strings);
}

bool BoundsAgree(const re2::RE2& compiled, const std::vector<std::string>& literals) {
  size_t longest = 0;
  for (const std::string& literal : literals) longest = std::max(longest, literal.size());
  std::string least, greatest;
  if (literals.empty() ||
      !compiled.PossibleMatchRange(&least, &greatest, static_cast<int>(longest) + 1)) {
    return true;
  }
  // The engine's bounds stop at an assertion inside the expression ("ab" for
  // ab$c), and bound only the matches that could begin a text (none, and
  // empty bounds, for \b\tab): a bound cut short agrees with a literal it
  // begins.
  auto begins_with_one = [&](const std::string& bound) {
    return std::any_of(literals.begin(), literals.end(), [&](const std::string& literal) {
      return bound.starts_with(literal) || literal.starts_with(bound);
    });
  };
  return begins_with_one(least) && begins_with_one(greatest);
}

// In an accepted expression a backslash outside quoted text begins an escape
// whose other bytes hold no backslash (the engine refuses \Q and \C in
// brackets), so one look at each escape's second byte finds \C, however the
// rest nests.
bool HoldsAnyByteEscape(std::string_view source) {
  for (size_t at = source.find('\\'); at != std::string_view::npos && at + 1 < source.size();
       at = source.find('\\', at)) {
    const char escaped = source[at + 1];
    if (escaped == 'C') return true;
    if (escaped != 'Q') {
      at += 2;
      continue;
    }
    // Quoted text runs to the first \E, or to the end.
    const size_t end = source.find("\\E", at + 2);
    if (end == std::string_view::npos) return false;
    at = end + 2;
  }
  return false;
}

}  // namespace regprune
