#include "source_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace portico::check {
namespace {

bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// GCC and Clang take '$' and any byte of a UTF-8 character in identifiers.
bool IsIdentifierStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || IsUpper(c) || c == '_' || c == '$' || c >= 0x80;
}
bool IsIdentifierByte(unsigned char c) { return IsIdentifierStart(c) || IsDigit(c); }
bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// The words after which a name followed by "(" is still called: everything
// else before it is a type, and the name is being declared or defined.
bool IsKeywordBeforeAnExpression(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "and",      "and_eq", "bitand",   "bitor",  "case",   "co_await", "co_return",
      "co_yield", "compl",  "decltype", "delete", "do",     "else",     "new",
      "noexcept", "not",    "not_eq",   "or",     "or_eq",  "return",   "sizeof",
      "throw",    "typeid", "xor",      "xor_eq", "alignof"};
  return std::ranges::find(kWords, word) != std::end(kWords);
}

bool IsRawStringPrefix(std::string_view name) {
  return name == "R" || name == "u8R" || name == "uR" || name == "UR" || name == "LR";
}

// A raw string's delimiter: at most 16 bytes, none of them white space,
// parentheses or a backslash.
bool IsDelimiterByte(unsigned char c) {
  return c != '(' && c != ')' && c != '\\' && !IsBlank(c) && c != '\n';
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  SourceScan Run() {
    bool line_begins = true;
    while (pos_ < text_.size()) {
      const unsigned char c = At(pos_);
      if (c == '\n') {
        MoveTo(pos_ + 1);
        line_begins = true;
        // A directive's last word is no type of what the next line holds.
        if (in_directive_) before_ = Before::kOther;
        in_directive_ = false;
        continue;
      }
      if (IsBlank(c)) {
        ++pos_;
        continue;
      }
      // A line splice joins two lines into one: a directive's line goes on.
      if (const size_t spliced = AfterSplice(pos_); spliced != pos_) {
        MoveTo(spliced);
        continue;
      }
      const bool directive_may_start = line_begins;
      line_begins = false;
      const unsigned char next = At(pos_ + 1);
      if (c == '/' && next == '/') {
        MoveTo(AfterLineComment(pos_ + 2));
      } else if (c == '/' && next == '*') {
        MoveTo(AfterBlockComment(pos_ + 2));
        line_begins = directive_may_start;  // a comment is white space
      } else if (c == '"' || c == '\'') {
        MoveTo(AfterQuoted(pos_));
        before_ = Before::kOther;
      } else if (c == '#' && directive_may_start) {
        Directive();
      } else if (IsDigit(c) || (c == '.' && IsDigit(next))) {
        pos_ = AfterNumber(pos_);
        before_ = Before::kOther;
      } else if (IsIdentifierStart(c)) {
        Identifier();
      } else if (c == '<' && text_.substr(pos_, 3) == "<<<") {
        NoteKernels();
        pos_ += 3;
        before_ = Before::kOther;
      } else if (c == '.' || (c == '-' && next == '>')) {
        pos_ += c == '.' ? 1 : 2;
        before_ = Before::kMember;
      } else if (c == ':' && next == ':') {
        // A::name and A<T>::name are another scope's; ::name alone is global.
        pos_ += 2;
        before_ = before_ == Before::kWord || before_ == Before::kAngle ? Before::kQualifier
                                                                        : Before::kOther;
      } else {
        Punctuator(c);
      }
    }
    // The calls stay where they are, closed up; definitions are few.
    size_t kept = 0;
    for (size_t i = 0; i < found_.size(); ++i) {
      if (defined_[i]) {
        scan_.definitions.push_back(std::move(found_[i]));
      } else if (kept++ != i) {
        found_[kept - 1] = std::move(found_[i]);
      }
    }
    found_.resize(kept);
    scan_.calls = std::move(found_);
    return std::move(scan_);
  }

 private:
  unsigned char At(size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  SourcePosition Here() const { return {line_, static_cast<uint32_t>(pos_ - line_start_ + 1)}; }

  // Moves forward to `end`, counting the lines passed.
  void MoveTo(size_t end) {
    end = std::min(end, text_.size());
    while (pos_ < end) {
      const void* newline = std::memchr(text_.data() + pos_, '\n', end - pos_);
      if (newline == nullptr) break;
      pos_ = static_cast<const char*>(newline) - text_.data() + 1;
      ++line_;
      line_start_ = pos_;
    }
    pos_ = end;
  }

  void Punctuator(unsigned char c) {
    switch (c) {
      case '(':
        OpenParenthesis();
        break;
      case ')':
        CloseParenthesis();
        break;
      case '{':
      case '[':
        ++brackets_;
        break;
      case '}':
      case ']':
        if (brackets_ > 0) --brackets_;
        break;
      case ',':
        if (!open_parentheses_.empty() && too_deep_ == 0 &&
            open_parentheses_.back().brackets == brackets_) {
          Parenthesis& open = open_parentheses_.back();
          ++open.commas;
          if (open.call != kNoCall && CastToVoidAt(pos_ + 1)) {
            found_[open.call].void_pointer_cast = true;
          }
        }
        break;
      default:
        break;
    }
    ++pos_;
    before_ = c == '>' ? Before::kAngle : Before::kOther;
  }

  void NoteKernels() {
    if (!scan_.kernels) scan_.kernels = Here();
  }

  // Past a backslash and the line end right after it; `at` itself when
  // there is none.
  size_t AfterSplice(size_t at) const {
    if (At(at) != '\\') return at;
    if (At(at + 1) == '\n') return at + 2;
    if (At(at + 1) == '\r' && At(at + 2) == '\n') return at + 3;
    return at;
  }

  // At the line end that ends a // comment; a spliced line end goes on.
  size_t AfterLineComment(size_t from) const {
    for (;;) {
      const size_t newline = text_.find('\n', from);
      if (newline == std::string_view::npos) return text_.size();
      size_t before = newline;
      if (before > from && text_[before - 1] == '\r') --before;
      if (before == from || text_[before - 1] != '\\') return newline;
      from = newline + 1;
    }
  }

  size_t AfterBlockComment(size_t from) const {
    const size_t end = text_.find("*/", from);
    return end == std::string_view::npos ? text_.size() : end + 2;
  }

  // Past the closing quote; an unclosed literal ends at its line's end.
  size_t AfterQuoted(size_t quote) const {
    const char closing = text_[quote];
    size_t i = quote + 1;
    while (i < text_.size()) {
      const char c = text_[i];
      if (c == '\\') {
        i = std::max(AfterSplice(i), i + 2);
      } else if (c == closing) {
        return i + 1;
      } else if (c == '\n') {
        return i;
      } else {
        ++i;
      }
    }
    return text_.size();
  }

  // Past R"delimiter( ... )delimiter"; nothing when `quote` does not open
  // a raw string, and then it is read as an ordinary one.
  std::optional<size_t> AfterRawString(size_t quote) const {
    size_t open = quote + 1;
    while (open < text_.size() && open - quote - 1 <= 16 && IsDelimiterByte(At(open))) ++open;
    if (At(open) != '(' || open - quote - 1 > 16) return std::nullopt;
    const std::string closing = ")" + std::string(text_.substr(quote + 1, open - quote - 1)) + "\"";
    const size_t end = text_.find(closing, open + 1);
    return end == std::string_view::npos ? text_.size() : end + closing.size();
  }

  // A preprocessing number takes letters, digits, dots, exponent signs and
  // digit separators, so 0x1cuF( and 1'000 are numbers, not names or literals.
  size_t AfterNumber(size_t from) const {
    size_t i = from + 1;
    for (;;) {
      const unsigned char c = At(i);
      const unsigned char next = At(i + 1);
      if ((c == 'e' || c == 'E' || c == 'p' || c == 'P') && (next == '+' || next == '-')) {
        i += 2;
      } else if (IsIdentifierByte(c) || c == '.') {
        ++i;
      } else if (c == '\'' && IsIdentifierByte(next)) {
        i += 2;
      } else {
        return i;
      }
    }
  }

  // Past white space, line splices and comments.
  size_t AfterSpace(size_t i) const {
    for (;;) {
      const unsigned char c = At(i);
      if (IsBlank(c) || c == '\n') {
        ++i;
      } else if (const size_t spliced = AfterSplice(i); spliced != i) {
        i = spliced;
      } else if (c == '/' && At(i + 1) == '*') {
        i = AfterBlockComment(i + 2);
      } else if (c == '/' && At(i + 1) == '/') {
        i = AfterLineComment(i + 2);
      } else {
        return i;
      }
    }
  }

  // Past the '>' that closes the template argument list opening at `open`;
  // nothing when what follows is no such list: a comparison, most likely,
  // and more likely still with a logical operator in between.
  std::optional<size_t> AfterTemplateArguments(size_t open) const {
    constexpr size_t kLongest = 256;
    const size_t limit = std::min(text_.size(), open + kLongest);
    int depth = 0;
    for (size_t i = open; i < limit; ++i) {
      switch (text_[i]) {
        case '<':
          ++depth;
          break;
        case '>':
          if (--depth == 0) return i + 1;
          break;
        case '&':
        case '|':
          if (At(i + 1) == At(i)) return std::nullopt;
          break;
        case ';':
        case '{':
        case '}':
          return std::nullopt;
        default:
          break;
      }
    }
    return std::nullopt;
  }

  void Identifier() {
    const size_t start = pos_;
    size_t end = start;
    while (end < text_.size() && IsIdentifierByte(At(end))) ++end;
    const std::string_view name = text_.substr(start, end - start);
    if (At(end) == '"' && IsRawStringPrefix(name)) {
      if (const std::optional<size_t> after = AfterRawString(end)) {
        MoveTo(*after);
        before_ = Before::kOther;
        return;
      }
    }
    const SourcePosition at = Here();
    const Before before = before_;
    before_ = name == "operator"                  ? Before::kOperator
              : IsKeywordBeforeAnExpression(name) ? Before::kKeyword
                                                  : Before::kWord;
    pos_ = end;
    if (name == "__global__") {
      if (!scan_.kernels) scan_.kernels = at;
      return;
    }
    // A member of the program's own, another scope's name, or a conversion.
    if (before == Before::kMember || before == Before::kQualifier || before == Before::kOperator ||
        !IsApiCallName(name)) {
      return;
    }
    size_t next = AfterSpace(end);
    if (At(next) == '<') {
      const std::optional<size_t> arguments = AfterTemplateArguments(next);
      if (!arguments) return;
      next = AfterSpace(*arguments);
    }
    if (At(next) != '(') return;
    // After a type the name is declared, defined or built: "void cudaOwn(int);",
    // "dim3 cudaGrid(1, 1);". Otherwise whether it is a call or a definition is
    // told at its ')'.
    call_parenthesis_ = next;
    Found({std::string(name), at, 0, CastToVoidAt(next + 1)}, before == Before::kWord);
  }

  // Whether the argument starting at `from` is cast to a void pointer:
  // (void**)&p, static_cast<void**>(&p).
  bool CastToVoidAt(size_t from) const {
    size_t i = AfterSpace(from);
    if (At(i) == '(') {
      i = AfterSpace(i + 1);
    } else {
      const std::string_view rest = text_.substr(i, 20);
      const size_t angle = rest.find('<');
      if (angle == std::string_view::npos) return false;
      const std::string_view cast = rest.substr(0, angle);
      if (cast != "static_cast" && cast != "reinterpret_cast" && cast != "const_cast") return false;
      i = AfterSpace(i + angle + 1);
    }
    if (At(i) == 'c' && text_.substr(i, 5) == "const" && !IsIdentifierByte(At(i + 5))) {
      i = AfterSpace(i + 5);
    }
    return text_.substr(i, 4) == "void" && !IsIdentifierByte(At(i + 4));
  }

  void Found(CallSite site, bool definition) {
    found_.push_back(std::move(site));
    defined_.push_back(definition);
  }

  void OpenParenthesis() {
    if (open_parentheses_.size() == kDeepest) {
      ++too_deep_;
      return;
    }
    open_parentheses_.push_back(
        {pos_ == call_parenthesis_ ? found_.size() - 1 : kNoCall, pos_, brackets_, 0});
  }

  // A name whose parameter list is followed by '{' was being defined.
  void CloseParenthesis() {
    if (too_deep_ > 0) {
      --too_deep_;
      return;
    }
    if (open_parentheses_.empty()) return;
    const Parenthesis open = open_parentheses_.back();
    open_parentheses_.pop_back();
    if (open.call == kNoCall) return;
    found_[open.call].arguments =
        AfterSpace(open.at + 1) >= pos_ ? 0 : static_cast<int>(open.commas) + 1;
    if (At(AfterSpace(pos_ + 1)) == '{') defined_[open.call] = true;
  }

  // What follows '#' at a line's start. The header name of #include <...>
  // is passed over, and so is the name a #define defines: neither is a call.
  void Directive() {
    in_directive_ = true;
    before_ = Before::kOther;
    ++pos_;
    while (IsBlank(At(pos_))) ++pos_;
    const size_t word = pos_;
    while (IsIdentifierByte(At(pos_))) ++pos_;
    const std::string_view directive = text_.substr(word, pos_ - word);
    while (IsBlank(At(pos_))) ++pos_;
    if (directive == "include" || directive == "include_next" || directive == "import") {
      if (At(pos_) != '<') return;
      const size_t end = text_.find_first_of(">\n", pos_);
      if (end == std::string_view::npos) {
        pos_ = text_.size();
      } else {
        pos_ = text_[end] == '>' ? end + 1 : end;
      }
    } else if (directive == "define") {
      const size_t name = pos_;
      while (IsIdentifierByte(At(pos_))) ++pos_;
      const std::string_view defined = text_.substr(name, pos_ - name);
      if (defined == "CUDA_API_PER_THREAD_DEFAULT_STREAM" && !scan_.per_thread_stream) {
        scan_.per_thread_stream =
            SourcePosition{line_, static_cast<uint32_t>(name - line_start_ + 1)};
      }
      if (IsApiCallName(defined)) {
        Found({std::string(defined), {line_, static_cast<uint32_t>(name - line_start_ + 1)}}, true);
      }
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  uint32_t line_ = 1;
  size_t line_start_ = 0;
  // What the last token says of a name that follows it: a member after "."
  // or "->", another scope's after "A::", a type's in "operator T()", and
  // being declared after a word that is no keyword (a type, most likely).
  enum class Before { kOther, kWord, kKeyword, kMember, kQualifier, kOperator, kAngle };
  Before before_ = Before::kOther;
  bool in_directive_ = false;
  // The braces and brackets open: a comma inside them parts no arguments.
  size_t brackets_ = 0;
  // The call sites and definitions in the order found, and which are which.
  std::vector<CallSite> found_;
  std::vector<bool> defined_;
  // Where the '(' of the last call site found is.
  size_t call_parenthesis_ = std::string_view::npos;
  // The parentheses open, innermost last: for each, the call site in found_
  // it opens, or kNoCall, where it is, the brackets open outside it and the
  // commas met directly inside it. Nesting deeper than any code does is only
  // counted.
  static constexpr size_t kNoCall = SIZE_MAX;
  static constexpr size_t kDeepest = 1 << 16;
  struct Parenthesis {
    size_t call;
    size_t at;
    size_t brackets;
    uint32_t commas;
  };
  std::vector<Parenthesis> open_parentheses_;
  size_t too_deep_ = 0;
  SourceScan scan_;
};

}  // namespace

bool IsApiCallName(std::string_view name) {
  if (name.starts_with("cuda")) return name.size() > 4 && IsUpper(name[4]);
  return name.size() > 2 && name.starts_with("cu") && IsUpper(name[2]);
}

SourceScan ScanSource(std::string_view text) { return Scanner(text).Run(); }

}  // namespace portico::check
