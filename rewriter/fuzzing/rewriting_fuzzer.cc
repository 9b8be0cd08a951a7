// Rewrites fuzzed text by fuzzed rules and checks the rewriting against a
// plain model of the same algorithm, written for clarity and not for speed:
// fresh buffers every pass, the removal expression compiled for every span,
// no pass skipped, nothing about the text remembered between passes. The two
// must agree byte for byte, and on every error. The cuts an observer is told
// of, applied to each pass's text, must give what the pass wrote; and the
// cuts mapped back to the original text (as regprune-check reports them),
// removed from it, must give the final text.
//
// Two input layouts. Raw, for an input that begins with 0x01: selecting
// expressions, '\n', removal expressions, '\n', text; several expressions on
// one line are separated by 0x1F, and each selecting expression makes a rule
// with all the removal expressions.
// Generated, for any other input: its bytes choose
// rules from the expression language's whole grammar (see Generator), some
// removal expressions that do not compile, and a text made of the pieces the
// expressions look for.
//
// Besides the output, every match the model finds is checked against what
// the parser reads off its selecting expression: it begins with a first
// literal, and holds no line feed where none is said to be possible; and the
// engine's bounds on the matches must begin with first literals.
#include <re2/re2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cut_recorder.h"
#include "expression.h"
#include "expression_syntax.h"
#include "match_stepping.h"
#include "matching_text.h"
#include "rewriting.h"
#include "utf8.h"

namespace {

using regprune::Result;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

std::vector<std::string> Split(std::string_view line) {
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
        "\n", "\n", "1", "A", "\xC3\xA9", "\xCE\xB1", "\xFF", "\xE2\x84\xAA", "_", "\xEF\xBF\xBD"};
    // Half the pieces are literals the expressions hold, which makes
    // matches likely.
    std::string out;
    for (size_t n = Choose(24); n > 0; --n) {
      out += literals_.empty() || Choose(2) == 0 ? OneOf(kPieces)
                                                  : literals_[Choose(literals_.size())];
    }
    return out;
  }

  std::string Removal() {
    static const char* const kRemovals[] = {
        "(y)", "(y", "[b", "(a)|(b)", "(\\|)", "([[:alpha:]])", "(x*)", "^(.)", "(.)$", "(\n)",
        "(?P<", "(b?)", "(\\Q(\\E)", "([^a])"};
    if (Choose(3) == 2) return "(" + Expression(1) + ")";
    return OneOf(kRemovals);
  }

 private:
  // Often a literal first, as rules begin, then up to three pieces.
  std::string Concatenation(int depth) {
    static const char* const kHeads[] = {"", "abc", "xyz", "ab"};
    std::string out = OneOf(kHeads);
    if (!out.empty()) literals_.push_back(out);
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
    switch (Choose(depth > 0 ? 12 : 9)) {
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
        if (Choose(4) != 0) out += "\\E";
        break;
      }
      case 7:
        out = Choose(2) == 0 ? OneOf(kClasses) : OneOf(kAssertions);
        break;
      case 8:
        out = OneOf(kFlags);
        break;
      default:
        out = std::string(OneOf(kOpenings)) + Expression(depth - 1) + ")";
        break;
    }
    if (Choose(4) == 0) out += OneOf(kRepeats);
    return out;
  }

  std::string_view bytes_;
  size_t bit_ = 0;
  std::vector<std::string> literals_;  // the literal pieces of the expressions so far
};

// What the parser says of every match of a selecting expression, checked on
// each one the model finds.
struct SelectingPremises {
  explicit SelectingPremises(const re2::RE2& selecting)
      : reading(regprune::ReadExpression(selecting.pattern(), selecting)) {
    if (reading.understood && !regprune::BoundsAgree(selecting, reading.first_literals))
      Fail("the engine's bounds contradict the first literals");
  }

  void Check(std::string_view match) const {
    if (!reading.understood) return;
    if (!reading.may_hold_line_feed && match.find('\n') != std::string_view::npos)
      Fail("a match holds a line feed the parser ruled out");
    if (reading.first_literals.empty()) return;
    for (const std::string& literal : reading.first_literals) {
      if (match.starts_with(literal)) return;
    }
    Fail("a match begins with none of the first literals");
  }

  regprune::ExpressionReading reading;
};

// removeGroupBytes as its steps say: every match of `removal` in `span`, then
// each group of each match left out in turn.
Result<std::string> ModelRemove(std::string_view span, const std::string& removal_source) {
  auto compiled = regprune::CompileExpression(removal_source);
  if (!compiled.ok()) return compiled.error();
  const re2::RE2& removal = *compiled.value();
  regprune::MatchingText matching(span);
  const std::string_view subject = matching.subject();
  const int groups = removal.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> found(groups + 1);
  std::vector<bool> cut(span.size(), false);
  size_t at = 0;
  std::optional<size_t> previous_end;
  while (at <= subject.size() &&
         removal.Match(re2::StringPiece(subject.data(), subject.size()), at, subject.size(),
                       re2::RE2::UNANCHORED, found.data(), groups + 1)) {
    size_t start = found[0].data() - subject.data(), end = start + found[0].size();
    const regprune::RemovalStep step = regprune::StepRemovalSearch(subject, at, start, end, previous_end);
    at = step.next_at;
    previous_end = end;
    if (step.skipped) continue;
    for (int g = 1; g <= groups; ++g) {
      if (found[g].data() == nullptr) continue;
      size_t from = matching.ToOriginal(found[g].data() - subject.data());
      size_t to = matching.ToOriginal(found[g].data() - subject.data() + found[g].size());
      for (size_t i = from; i < to; ++i) cut[i] = true;
    }
  }
  std::string out;
  for (size_t i = 0; i < span.size(); ++i) {
    if (!cut[i]) out += span[i];
  }
  return out;
}

Result<std::string> ModelPass(std::string_view text, const re2::RE2& selecting,
                              const std::string& removal_source) {
  regprune::MatchingText matching(text);
  const std::string_view subject = matching.subject();
  const SelectingPremises premises(selecting);
  std::string out;
  size_t last_end = 0, at = 0, copied = 0;
  re2::StringPiece found;
  while (at <= subject.size() &&
         selecting.Match(re2::StringPiece(subject.data(), subject.size()), at, subject.size(),
                         re2::RE2::UNANCHORED, &found, 1)) {
    premises.Check(std::string_view(found.data(), found.size()));
    size_t start = found.data() - subject.data(), end = start + found.size();
    size_t text_start = matching.ToOriginal(start), text_end = matching.ToOriginal(end);
    out += text.substr(copied, text_start - copied);
    copied = text_start;
    if (end > last_end || start == 0) {
      auto piece = ModelRemove(text.substr(text_start, text_end - text_start), removal_source);
      if (!piece.ok()) return piece.error();
      out += piece.value();
      copied = text_end;
    }
    last_end = end;
    at = regprune::NextSelectionSearch(subject, at, end);
  }
  out += text.substr(copied);
  return out;
}

Result<std::string> ModelRewrite(std::string text, const std::vector<regprune::Match>& rules) {
  for (const regprune::Match& rule : rules) {
    auto selecting = regprune::CompileExpression(rule.Expstr);
    if (!selecting.ok()) return selecting.error();
    for (const std::string& removal : rule.GroupRemove) {
      auto next = ModelPass(text, *selecting.value(), removal);
      if (!next.ok()) return next.error();
      text = std::move(next).value();
    }
  }
  return text;
}

// Applies the cuts it is told of to each pass's text and checks the result
// against the next pass's text.
class CutReplay : public regprune::RewriteObserver {
 public:
  void PassStarted(size_t, size_t, std::string_view text) override {
    CheckPassResult(text);
    before_.assign(text);
    cuts_.clear();
    started_ = true;
  }
  void SpanSelected(size_t start, size_t end, bool) override {
    if (start > end || end > before_.size()) Fail("span outside the pass's text");
  }
  void BytesCut(size_t start, std::string_view bytes) override {
    if (!cuts_.empty() && start < cuts_.back().first + cuts_.back().second.size())
      Fail("cuts out of order or overlapping");
    if (std::string_view(before_).substr(start, bytes.size()) != bytes)
      Fail("cut bytes are not the text's");
    cuts_.emplace_back(start, std::string(bytes));
  }
  void CheckPassResult(std::string_view after) const {
    if (!started_) return;
    std::string replayed;
    size_t copied = 0;
    for (const auto& [start, bytes] : cuts_) {
      replayed.append(before_, copied, start - copied);
      copied = start + bytes.size();
    }
    replayed.append(before_, copied);
    if (replayed != after) Fail("the cuts told do not give the pass's output");
  }

 private:
  bool started_ = false;
  std::string before_;
  std::vector<std::pair<size_t, std::string>> cuts_;
};

// Tells two observers the same.
class BothObservers : public regprune::RewriteObserver {
 public:
  BothObservers(RewriteObserver& first, RewriteObserver& second) : first_(first), second_(second) {}
  void PassStarted(size_t rule, size_t removal, std::string_view text) override {
    first_.PassStarted(rule, removal, text);
    second_.PassStarted(rule, removal, text);
  }
  void SpanSelected(size_t start, size_t end, bool rewritten) override {
    first_.SpanSelected(start, end, rewritten);
    second_.SpanSelected(start, end, rewritten);
  }
  void BytesCut(size_t start, std::string_view bytes) override {
    first_.BytesCut(start, bytes);
    second_.BytesCut(start, bytes);
  }

 private:
  RewriteObserver& first_;
  RewriteObserver& second_;
};

// The original without the cuts recorded in its offsets, which must be in
// order and apart.
std::string WithoutOriginalCuts(std::string_view original, const regprune::check::CutList& cuts) {
  std::string kept;
  uint64_t copied = 0;
  for (regprune::check::CutList::Reader r(cuts); r.has_cut(); r.Next()) {
    const regprune::check::OriginalCut& cut = r.cut();
    if (cut.length == 0 || cut.offset < copied || cut.offset + cut.length > original.size())
      Fail("original cuts empty, overlapping, out of order or outside the text");
    kept.append(original.substr(copied, cut.offset - copied));
    copied = cut.offset + cut.length;
  }
  kept.append(original.substr(copied));
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<regprune::Match> rules;
  std::string text;
  if (input.empty() || input[0] != '\x01') {
    Generator generate(input);
    for (size_t r = generate.Choose(2) + 1; r > 0; --r) {
      regprune::Match rule{generate.Expression(2), {}};
      for (size_t g = generate.Choose(3); g > 0; --g) rule.GroupRemove.push_back(generate.Removal());
      rules.push_back(std::move(rule));
    }
    text = generate.Text();
  } else {
    input.remove_prefix(1);
    size_t first = input.find('\n');
    if (first == std::string_view::npos) return 0;
    size_t second = input.find('\n', first + 1);
    if (second == std::string_view::npos) return 0;
    std::vector<std::string> removals = Split(input.substr(first + 1, second - first - 1));
    for (std::string& selecting : Split(input.substr(0, first))) {
      rules.push_back({std::move(selecting), removals});
    }
    text = input.substr(second + 1);
  }

  CutReplay replay;
  regprune::check::CutRecorder recorder(rules.size());
  BothObservers observers(replay, recorder);
  auto out = regprune::HandleExpconf(text, rules, &observers);
  auto model = ModelRewrite(text, rules);
  if (out.ok() != model.ok()) Fail("rewriting and model disagree on success");
  if (!out.ok()) {
    if (out.error().text != model.error().text) Fail("rewriting and model disagree on the error");
    return 0;
  }
  if (out.value() != model.value()) Fail("rewriting and model disagree on the text");
  replay.CheckPassResult(out.value());
  recorder.Finish();
  if (WithoutOriginalCuts(text, recorder.cuts()) != out.value())
    Fail("the cuts in original offsets do not give the output");
  return 0;
}
