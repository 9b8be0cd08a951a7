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

#include "literal_search.h"
#include "utf8.h"

namespace regprune {
namespace {

// The flags that change what a piece of an expression matches. m only moves
// where ^ and $ hold, and U only which match is preferred: neither changes
// the answers read here.
struct Flags {
  bool fold = false;    // i
  bool dot_nl = false;  // s
};

struct Node {
  enum Kind {
    kEmpty,      // the empty string, or an assertion: matches no character
    kLiteral,    // `text`, in either case where `fold`
    kClass,      // one character of a class, a dot or a Perl or Unicode class
    kConcat,     // `children` one after another
    kAlternate,  // one of `children`
    kRepeat,     // `children[0]`, `min` to `max` times (max -1: no bound)
  };
  Kind kind = kEmpty;
  std::string text;  // kLiteral: its bytes; kClass: the class, as an expression of its own
  bool fold = false;
  bool quoted = false;  // kConcat of the characters of \Q...\E
  int min = 0;
  int max = -1;
  int height = 0;  // the levels of nodes below this one
  std::vector<Node> children;
};

// The questions asked of a tree recurse once per level of it, and the parser
// once per group it is in: an expression that nests deeper than this is not
// read (and its search is the plain one). No expression written by hand comes
// near it; the engine allows far more.
constexpr int kDeepest = 200;

// The most pieces of a concatenation the parser makes room for at once.
constexpr size_t kPiecesReserved = 32;

// Classes are asked of the engine by compiling each, which costs the engine
// more than linear time in some classes' length (it searches ahead for the
// end of "[:" at each one). A class longer than this is not asked: it is
// taken to match anything.
constexpr size_t kLongestClassAsked = 4096;

// The first literals are searched for together, so no more of them are kept
// than one search looks for.
constexpr size_t kMostFirstLiterals = LiteralSearch::kMostTogether;

void AppendUtf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// A recursive-descent parser of an accepted expression. Where it meets what
// it does not know, or a nesting deeper than kDeepest, it sets `ok_` false
// and stops: the caller then trusts nothing of the tree. Each piece is read
// in a loop, and each search ahead (for the end of a POSIX class) is made
// once, so the time taken is linear in the text.
class Parser {
 public:
  explicit Parser(std::string_view source) : s_(source) {}

  Node ParseAll() {
    Flags flags;
    Node root = Alternation(flags);
    if (pos_ != s_.size()) ok_ = false;  // a ')' without its '('
    return root;
  }

  bool ok() const { return ok_; }
  int captures() const { return captures_; }

 private:
  bool AtEnd() const { return pos_ >= s_.size(); }
  bool LookingAt(std::string_view what) const { return s_.substr(pos_).starts_with(what); }

  // Adds `child` to `parent`, unless the tree grows too deep.
  void Adopt(Node* parent, Node child) {
    parent->height = std::max(parent->height, child.height + 1);
    if (parent->height > kDeepest) Unknown();
    parent->children.push_back(std::move(child));
  }

  Node Alternation(Flags& flags) {
    Node alternate{.kind = Node::kAlternate};
    Adopt(&alternate, Concat(flags));
    while (!AtEnd() && s_[pos_] == '|') {
      ++pos_;
      Adopt(&alternate, Concat(flags));
    }
    if (alternate.children.size() == 1) return std::move(alternate.children[0]);
    return alternate;
  }

  // Flags set by (?flags) hold to the end of the group, later alternatives
  // included: they are changed in place. A flag setting and an empty \Q\E
  // add nothing, so a repetition after one applies to what came before; a
  // repetition after quoted text applies to its last character alone.
  Node Concat(Flags& flags) {
    Node concat{.kind = Node::kConcat};
    // Room for about as many pieces as bytes before the next '|' or ')', a
    // few dozen at most: a rule file is read at every run, and a piece is
    // dear to move.
    const size_t ahead = std::min(s_.size(), pos_ + kPiecesReserved);
    const size_t stop = s_.substr(0, ahead).find_first_of("|)", pos_);
    concat.children.reserve((stop == std::string_view::npos ? ahead : stop) - pos_);
    while (!AtEnd() && s_[pos_] != '|' && s_[pos_] != ')') {
      bool adds_nothing = false;
      Node atom = Atom(flags, &adds_nothing);
      if (adds_nothing) {
        if (concat.children.empty()) {
          if (AtRepeat()) Unknown();
          continue;
        }
        // The piece before, repeated, stands deeper in the tree.
        Node piece = std::move(concat.children.back());
        concat.children.pop_back();
        Repeats(&piece);
        Adopt(&concat, std::move(piece));
        continue;
      }
      if (atom.quoted) {
        for (size_t i = 0; i + 1 < atom.children.size(); ++i) {
          Adopt(&concat, std::move(atom.children[i]));
        }
        Node last = std::move(atom.children.back());
        atom = std::move(last);
      }
      Repeats(&atom);
      Adopt(&concat, std::move(atom));
    }
    if (concat.children.size() == 1) return std::move(concat.children[0]);
    return concat;
  }

  bool AtRepeat() const {
    if (AtEnd()) return false;
    size_t end;
    int min, max;
    const char c = s_[pos_];
    return c == '*' || c == '+' || c == '?' || (c == '{' && RepeatSpec(&end, &min, &max));
  }

  // A repetition "{lo}", "{lo,}" or "{lo,hi}" at pos_, with decimal numbers
  // without leading zeros; anything else makes '{' a literal.
  bool RepeatSpec(size_t* end, int* min, int* max) const {
    size_t p = pos_ + 1;
    auto number = [&](int* value) {
      size_t start = p;
      while (p < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p]))) ++p;
      if (p == start || p - start > 4 || (s_[start] == '0' && p - start > 1)) return false;
      *value = std::stoi(std::string(s_.substr(start, p - start)));
      return true;
    };
    if (!number(min)) return false;
    *max = *min;
    if (p < s_.size() && s_[p] == ',') {
      ++p;
      *max = -1;
      if (p < s_.size() && s_[p] != '}' && !number(max)) return false;
    }
    if (p >= s_.size() || s_[p] != '}') return false;
    *end = p + 1;
    return true;
  }

  void Repeats(Node* atom) {
    for (;;) {
      int min = 0, max = -1;
      size_t end = pos_ + 1;
      if (AtEnd()) return;
      char c = s_[pos_];
      if (c == '*') {
        min = 0, max = -1;
      } else if (c == '+') {
        min = 1, max = -1;
      } else if (c == '?') {
        min = 0, max = 1;
      } else if (c != '{' || !RepeatSpec(&end, &min, &max)) {
        return;
      }
      pos_ = end;
      if (!AtEnd() && s_[pos_] == '?') ++pos_;  // not greedy: the same matches
      Node repeat{.kind = Node::kRepeat, .min = min, .max = max};
      Adopt(&repeat, std::move(*atom));
      *atom = std::move(repeat);
      if (!ok_) return;
    }
  }

  Node Literal(std::string bytes, const Flags& flags) {
    return Node{.kind = Node::kLiteral, .text = std::move(bytes), .fold = flags.fold};
  }

  Node ClassNode(std::string_view text, const Flags& flags) {
    std::string pattern = flags.dot_nl ? "(?s" : "(?";
    pattern += flags.fold ? "i:" : ":";
    pattern += text;
    pattern += ')';
    return Node{.kind = Node::kClass, .text = std::move(pattern)};
  }

  Node Unknown() {
    ok_ = false;
    pos_ = s_.size();
    return Node{};
  }

  // An atom; `adds_nothing` is set for a flag setting or an empty \Q\E.
  // Quoted text comes as a concatenation of its characters.
  Node Atom(Flags& flags, bool* adds_nothing) {
    const char c = s_[pos_];
    if (c == '(') return Group(flags, adds_nothing);
    if (c == '[') return Bracket(flags);
    if (c == '\\') return Escape(flags, adds_nothing);
    if (c == '.') {
      ++pos_;
      return ClassNode(".", flags);
    }
    if (c == '^' || c == '$') {
      ++pos_;
      return Node{};
    }
    if (AtRepeat()) return Unknown();  // a repetition of nothing
    const size_t length = std::max<size_t>(common::Utf8CharLength(s_, pos_), 1);
    std::string bytes(s_.substr(pos_, length));
    pos_ += length;
    // A run of plain ASCII characters is one literal, so a reading walks
    // fewer pieces. A character that a repetition may follow stands alone,
    // the repetition being its own: one before a repetition, and one before
    // an escape or a group, which may add nothing (\Q\E, a flag setting)
    // and leave it to the repetition after them. Under case folding each
    // stays apart, since whether a character folds decides where the first
    // literals end.
    if (length == 1 && !flags.fold) {
      while (PlainAt(pos_) && NoRepetitionCanFollow(pos_ + 1)) bytes += s_[pos_++];
    }
    return Literal(std::move(bytes), flags);
  }

  // Whether the byte at `at` is an ASCII character that stands for itself.
  bool PlainAt(size_t at) const {
    if (at >= s_.size()) return false;
    const auto c = static_cast<unsigned char>(s_[at]);
    return c < 0x80 && std::string_view("\\[](){}|.^$*+?").find(static_cast<char>(c)) ==
                           std::string_view::npos;
  }

  // Whether no repetition can apply to the character before `at`: what
  // stands at `at` ends the expression or a group, or is a piece of its own.
  bool NoRepetitionCanFollow(size_t at) const {
    if (at >= s_.size() || PlainAt(at)) return true;
    return std::string_view("|)[.^$").find(s_[at]) != std::string_view::npos;
  }

  Node Group(Flags& flags, bool* adds_nothing) {
    ++pos_;  // '('
    if (groups_open_ >= kDeepest) return Unknown();
    Flags inner = flags;
    bool capturing = true;
    if (LookingAt("?P<")) {
      const size_t close = s_.find('>', pos_);
      if (close == std::string_view::npos) return Unknown();
      pos_ = close + 1;
    } else if (LookingAt("?")) {
      // Flags, then ')' (they hold from here on) or ':' (they hold inside).
      ++pos_;
      bool negated = false;
      for (;; ++pos_) {
        if (AtEnd()) return Unknown();
        const char f = s_[pos_];
        if (f == ')' || f == ':') break;
        if (f == '-') {
          if (negated) return Unknown();
          negated = true;
        } else if (f == 'i') {
          inner.fold = !negated;
        } else if (f == 's') {
          inner.dot_nl = !negated;
        } else if (f != 'm' && f != 'U') {
          return Unknown();
        }
      }
      if (s_[pos_++] == ')') {
        flags = inner;
        *adds_nothing = true;
        return Node{};
      }
      capturing = false;
    }
    if (capturing) ++captures_;
    ++groups_open_;
    Node body = Alternation(inner);
    --groups_open_;
    if (AtEnd() || s_[pos_] != ')') return Unknown();
    ++pos_;
    return body;
  }

  // One character named by an escape at pos_ (the backslash), as the
  // engine reads it both inside and outside brackets; nothing where the
  // escape names no single character.
  std::optional<char32_t> CharacterEscape() {
    if (pos_ + 1 >= s_.size()) return std::nullopt;
    const char e = s_[pos_ + 1];
    switch (e) {
      case 'a': pos_ += 2; return 7;
      case 'f': pos_ += 2; return 12;
      case 't': pos_ += 2; return 9;
      case 'n': pos_ += 2; return 10;
      case 'r': pos_ += 2; return 13;
      case 'v': pos_ += 2; return 11;
      default: break;
    }
    if (e >= '1' && e <= '7' && (pos_ + 2 >= s_.size() || !IsOctal(s_[pos_ + 2]))) {
      return std::nullopt;  // a back-reference, which the engine refuses
    }
    if (IsOctal(e)) {
      // Up to three octal digits.
      size_t p = pos_ + 1;
      char32_t code = 0;
      for (int digits = 0; digits < 3 && p < s_.size() && IsOctal(s_[p]); ++digits, ++p) {
        code = code * 8 + (s_[p] - '0');
      }
      pos_ = p;
      return code;
    }
    if (e == 'x') {
      size_t p = pos_ + 2;
      size_t end = p + 2;
      if (p < s_.size() && s_[p] == '{') {
        end = s_.find('}', p);
        if (end == std::string_view::npos) return std::nullopt;
        ++p;
      }
      if (end > s_.size() || end == p) return std::nullopt;
      char32_t code = 0;
      for (size_t i = p; i < end; ++i) {
        const int digit = std::isdigit(static_cast<unsigned char>(s_[i]))
                              ? s_[i] - '0'
                              : (std::isxdigit(static_cast<unsigned char>(s_[i]))
                                     ? std::tolower(static_cast<unsigned char>(s_[i])) - 'a' + 10
                                     : -1);
        if (digit < 0 || code > 0x10FFFF) return std::nullopt;
        code = code * 16 + digit;
      }
      if (code > 0x10FFFF) return std::nullopt;
      pos_ = s_[pos_ + 2] == '{' ? end + 1 : end;
      return code;
    }
    const auto u = static_cast<unsigned char>(e);
    if (u < 0x80 && !std::isalnum(u)) {
      pos_ += 2;
      return u;
    }
    return std::nullopt;
  }

  // The length of a Perl class (\d \D \s \S \w \W) or a Unicode class
  // (\pL, \p{Name}, \p{^Name}, \PL, \P{Name}) at pos_, or 0.
  size_t NamedClassLength() const {
    if (pos_ + 1 >= s_.size()) return 0;
    const char e = s_[pos_ + 1];
    if (std::string_view("dDsSwW").find(e) != std::string_view::npos) return 2;
    if (e != 'p' && e != 'P') return 0;
    if (pos_ + 2 >= s_.size()) return 0;
    if (s_[pos_ + 2] == '{') {
      const size_t close = s_.find('}', pos_ + 3);
      return close == std::string_view::npos ? 0 : close + 1 - pos_;
    }
    return 2 + std::max<size_t>(common::Utf8CharLength(s_, pos_ + 2), 1);
  }

  Node Escape(Flags& flags, bool* adds_nothing) {
    if (pos_ + 1 >= s_.size()) return Unknown();
    const char e = s_[pos_ + 1];
    if (e == 'Q') {
      // Literal text up to the first \E, or to the end.
      pos_ += 2;
      size_t end = s_.find("\\E", pos_);
      if (end == std::string_view::npos) end = s_.size();
      Node quoted{.kind = Node::kConcat, .quoted = true};
      for (size_t at = pos_; at < end;) {
        const size_t length = std::max<size_t>(common::Utf8CharLength(s_, at), 1);
        quoted.children.push_back(Literal(std::string(s_.substr(at, length)), flags));
        at += length;
      }
      pos_ = std::min(end + 2, s_.size());
      if (quoted.children.empty()) *adds_nothing = true;
      return quoted;
    }
    if (e == 'b' || e == 'B' || e == 'A' || e == 'z') {
      pos_ += 2;
      return Node{};
    }
    if (e == 'C') {
      pos_ += 2;
      return ClassNode("\\C", flags);
    }
    if (const size_t length = NamedClassLength(); length > 0) {
      Node node = ClassNode(s_.substr(pos_, length), flags);
      pos_ += length;
      return node;
    }
    if (std::optional<char32_t> code = CharacterEscape()) {
      std::string bytes;
      AppendUtf8(*code, &bytes);
      return Literal(std::move(bytes), flags);
    }
    return Unknown();
  }

  // A class in brackets: where it ends is all that is needed, and that
  // takes each member in turn, as the engine does.
  Node Bracket(Flags& flags) {
    const size_t start = pos_;
    ++pos_;
    if (!AtEnd() && s_[pos_] == '^') ++pos_;
    bool first = true;  // a ']' first is a member
    while (!AtEnd() && (s_[pos_] != ']' || first)) {
      first = false;
      if (LookingAt("[:")) {
        // A POSIX class runs to the next ":]"; without one, '[' is a member.
        const size_t close = PosixClassClose();
        if (close != std::string_view::npos) {
          pos_ = close + 2;
          continue;
        }
      }
      if (s_[pos_] == '\\') {
        if (const size_t length = NamedClassLength(); length > 0) {
          pos_ += length;
          continue;
        }
      }
      if (!BracketCharacter()) return Unknown();
      if (pos_ + 1 < s_.size() && s_[pos_] == '-' && s_[pos_ + 1] != ']') {
        ++pos_;
        if (!BracketCharacter()) return Unknown();
      }
    }
    if (AtEnd()) return Unknown();
    ++pos_;  // ']'
    return ClassNode(s_.substr(start, pos_ - start), flags);
  }

  // Where the next ":]" after the "[:" at pos_ stands. A search that found
  // none, or found one not yet passed, answers the later ones: "[[:[:[:..."
  // is not searched to its end once per "[:".
  size_t PosixClassClose() {
    const size_t from = pos_ + 2;
    if (from < posix_searched_from_ || (posix_close_ != std::string_view::npos && from > posix_close_)) {
      posix_searched_from_ = from;
      posix_close_ = s_.find(":]", from);
    }
    return posix_close_;
  }

  bool BracketCharacter() {
    if (AtEnd()) return false;
    if (s_[pos_] == '\\') return CharacterEscape().has_value();
    pos_ += std::max<size_t>(common::Utf8CharLength(s_, pos_), 1);
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
  bool ok_ = true;
  int captures_ = 0;
  int groups_open_ = 0;
  size_t posix_searched_from_ = std::string_view::npos;
  size_t posix_close_ = std::string_view::npos;
};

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
bool MayHoldLineFeed(const Node& node, CharacterProbe& probe) {
  switch (node.kind) {
    case Node::kEmpty:
      return false;
    case Node::kLiteral:
      return node.text.find('\n') != std::string::npos;
    case Node::kClass:
      return probe.Matches(node.text, '\n').value_or(true);
    case Node::kRepeat:
      if (node.max == 0) return false;
      [[fallthrough]];
    case Node::kConcat:
    case Node::kAlternate:
      return std::any_of(node.children.begin(), node.children.end(),
                         [&probe](const Node& child) { return MayHoldLineFeed(child, probe); });
  }
  return true;
}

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
class BoundedTriesQuestion {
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
  std::optional<int> Finite(const Node& node) {
    switch (node.kind) {
      case Node::kEmpty:
        return 0;
      case Node::kLiteral:
        return static_cast<int>(node.text.size());
      case Node::kClass:
        return 1;
      case Node::kConcat: {
        int sum = 0;
        for (const Node& child : node.children) {
          const std::optional<int> part = Finite(child);
          if (!part || (sum += *part) > kMostFinite) return std::nullopt;
        }
        return sum;
      }
      case Node::kAlternate: {
        int most = 0;
        for (const Node& child : node.children) {
          const std::optional<int> part = Finite(child);
          if (!part) return std::nullopt;
          most = std::max(most, *part);
        }
        return most;
      }
      case Node::kRepeat: {
        if (node.max == 0) return 0;
        const std::optional<int> once = Finite(node.children[0]);
        if (!once) return std::nullopt;
        if (node.max < 0) {
          if (*once == 0 || TakesNoFirstByte(node.children[0])) return 0;
          return std::nullopt;
        }
        if (static_cast<long>(*once) * node.max > kMostFinite) return std::nullopt;
        return *once * node.max;
      }
    }
    return std::nullopt;
  }

  // Whether `node` is one character that is no first byte of a first literal.
  // A character under case folding may match letters far from it (U+212A
  // KELVIN SIGN matches k, U+017F LONG S matches s): the engine, whose
  // folding that is, is asked, as it is for a class.
  bool TakesNoFirstByte(const Node& node) {
    if (node.kind == Node::kLiteral) {
      if (common::Utf8CharLength(node.text, 0) != node.text.size()) return false;
      if (node.fold) return EngineMatchesNoFirstByte("(?i:" + re2::RE2::QuoteMeta(node.text) + ")");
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

std::string Unparsed(const Node& node);

// Unparsed for pieces one after another.
std::string UnparsedPieces(std::span<const Node> pieces) {
  std::string all;
  for (const Node& piece : pieces) all += Unparsed(piece);
  return all;
}

// An expression of the engine's own that matches at least what `node`
// matches, the assertions left out (so also where they would not hold).
std::string Unparsed(const Node& node) {
  switch (node.kind) {
    case Node::kEmpty:
      return "";
    case Node::kLiteral:
      return node.fold ? "(?i:" + re2::RE2::QuoteMeta(node.text) + ")" : re2::RE2::QuoteMeta(node.text);
    case Node::kClass:
      return node.text;  // in a group of its own
    case Node::kConcat:
      return UnparsedPieces(node.children);
    case Node::kAlternate: {
      std::string any = "(?:";
      for (size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0) any += '|';
        any += Unparsed(node.children[i]);
      }
      return any + ")";
    }
    case Node::kRepeat: {
      const Node& once = node.children[0];
      std::string repeated = once.kind == Node::kClass ? Unparsed(once) : "(?:" + Unparsed(once) + ")";
      if (node.min == 0 && node.max < 0) return repeated + "*";
      if (node.min == 1 && node.max < 0) return repeated + "+";
      repeated += "{" + std::to_string(node.min) + ",";
      if (node.max >= 0) repeated += std::to_string(node.max);
      return repeated + "}";
    }
  }
  return "";
}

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

Prefixes PrefixesOf(const Node& node);

// PrefixesOf for pieces one after another.
Prefixes PrefixesOfPieces(std::span<const Node> pieces) {
  Prefixes all{{""}, true};
  for (const Node& piece : pieces) {
    if (!all.complete) break;
    // The usual pieces, told without a Prefixes of their own: a rule file
    // is read at every run, and most of its pieces are single characters.
    if (piece.kind == Node::kEmpty) continue;
    if (piece.kind == Node::kLiteral && !(piece.fold && !ExactUnderFold(piece.text))) {
      for (std::string& head : all.strings) head += piece.text;
      continue;
    }
    Prefixes next = PrefixesOf(piece);
    if (all.strings.size() * next.strings.size() > kMostFirstLiterals) {
      all.complete = false;
      break;
    }
    if (next.strings.size() == 1) {
      // Grown in place: a long run of literals costs its length, not its
      // length squared.
      for (std::string& head : all.strings) head += next.strings[0];
      all.complete = next.complete;
      continue;
    }
    std::vector<std::string> joined;
    for (const std::string& head : all.strings) {
      for (const std::string& tail : next.strings) joined.push_back(head + tail);
    }
    all = {std::move(joined), next.complete};
  }
  return all;
}

Prefixes PrefixesOf(const Node& node) {
  const auto nothing_known = [] { return Prefixes{{""}, false}; };
  switch (node.kind) {
    case Node::kEmpty:
      return {{""}, true};
    case Node::kLiteral:
      if (node.fold && !ExactUnderFold(node.text)) return nothing_known();
      return {{node.text}, true};
    case Node::kClass:
      return nothing_known();
    case Node::kConcat:
      return PrefixesOfPieces(node.children);
    case Node::kAlternate: {
      Prefixes any{{}, true};
      for (const Node& child : node.children) {
        Prefixes next = PrefixesOf(child);
        any.complete = any.complete && next.complete;
        any.strings.insert(any.strings.end(), next.strings.begin(), next.strings.end());
        if (any.strings.size() > kMostFirstLiterals) return nothing_known();
      }
      return any;
    }
    case Node::kRepeat: {
      if (node.max == 0) return {{""}, true};
      if (node.min == 0 && node.max != 1) return nothing_known();
      Prefixes once = PrefixesOf(node.children[0]);
      if (node.min >= 1) {
        once.complete = once.complete && node.min == 1 && node.max == 1;
        return once;
      }
      if (node.max == 1 && once.complete) {
        once.strings.push_back("");
        return once;
      }
      return nothing_known();
    }
  }
  return nothing_known();
}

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
  Parser parser(source);
  const Node root = parser.ParseAll();
  if (!parser.ok() || !compiled.ok() || compiled.NumberOfCapturingGroups() != parser.captures()) {
    return reading;
  }
  reading.understood = true;
  CharacterProbe probe;
  reading.may_hold_line_feed = !ask_line_feed || MayHoldLineFeed(root, probe);
  reading.first_literals = FirstLiterals(PrefixesOf(root).strings);
  if (ask_line_feed && !reading.first_literals.empty()) {
    BoundedTriesQuestion question(reading.first_literals, probe);
    reading.bounded_tries = question.Bounded(root);
    if (!reading.bounded_tries && root.kind == Node::kConcat) {
      // The longest run of leading pieces whose tries are bounded, where
      // it tells more than the first literals do.
      const std::span<const Node> head(root.children.data(), question.BoundedLead(root));
      if (!head.empty() && !PrefixesOfPieces(head).complete) {
        reading.bounded_head = UnparsedPieces(head);
      }
    }
  }
  return reading;
}

std::vector<std::string> ReadFirstLiterals(std::string_view source) {
  Parser parser(source);
  const Node root = parser.ParseAll();
  if (!parser.ok()) return {};
  return FirstLiterals(PrefixesOf(root).strings);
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
