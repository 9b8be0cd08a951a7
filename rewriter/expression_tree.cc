#include "expression_tree.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>

#include "utf8.h"

namespace regprune {
namespace {

using Node = ExpressionNode;

// The flags that change what a piece of an expression matches. m only moves
// where ^ and $ hold, and U only which match is preferred: neither changes
// the answers read here.
struct Flags {
  bool fold = false;    // i
  bool dot_nl = false;  // s
};

// The most pieces of a concatenation the parser makes room for at once.
constexpr size_t kPiecesReserved = 32;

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
// it does not know, or a nesting deeper than kDeepestExpression, it sets
// `ok_` false and stops: the caller then trusts nothing of the tree. Each piece is read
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
    if (parent->height > kDeepestExpression) Unknown();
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
    size_t length = std::max<size_t>(common::Utf8CharLength(s_, pos_), 1);
    // A run of plain ASCII characters is one literal, so a reading walks
    // fewer pieces. A character that a repetition may follow stands alone,
    // the repetition being its own: one before a repetition, and one before
    // an escape or a group, which may add nothing (\Q\E, a flag setting)
    // and leave it to the repetition after them. Under case folding each
    // stays apart, since whether a character folds decides where the first
    // literals end.
    if (length == 1 && !flags.fold) {
      while (PlainAt(pos_ + length) && NoRepetitionCanFollow(pos_ + length + 1)) ++length;
    }
    std::string bytes(s_.substr(pos_, length));
    pos_ += length;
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
    if (groups_open_ >= kDeepestExpression) return Unknown();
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
    if (from < posix_searched_from_ ||
        (posix_close_ != std::string_view::npos && from > posix_close_)) {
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

}  // namespace

ParsedExpression ParseExpression(std::string_view source) {
  Parser parser(source);
  ParsedExpression parsed;
  parsed.root = parser.ParseAll();
  parsed.ok = parser.ok();
  parsed.captures = parser.captures();
  return parsed;
}

}  // namespace regprune
