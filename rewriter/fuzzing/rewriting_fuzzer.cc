// Rewrites fuzzed text by one fuzzed rule and checks what must always hold:
// the output is never longer than the input; the bytes outside the selected
// spans are unchanged and in place, and each span became its removal result;
// and rewriting twice gives the same bytes.
//
// Input layout: selecting expression, '\n', removal expression, '\n', text.
#include <re2/re2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "expression.h"
#include "matching_text.h"
#include "rewriting.h"
#include "utf8.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

struct Span {
  size_t start, end;  // in text offsets
  bool rewritten;
};

// The spans a selection pass works on, found independently of the rewriter's
// own loop.
std::vector<Span> SelectedSpans(std::string_view text, const re2::RE2& selecting) {
  regprune::MatchingText matching(text);
  std::string_view subject = matching.subject();
  std::vector<Span> spans;
  size_t last_end = 0, at = 0;
  re2::StringPiece found;
  while (at <= subject.size() &&
         selecting.Match(re2::StringPiece(subject.data(), subject.size()), at, subject.size(),
                         re2::RE2::UNANCHORED, &found, 1)) {
    size_t start = found.data() - subject.data(), end = start + found.size();
    spans.push_back(
        {matching.ToOriginal(start), matching.ToOriginal(end), end > last_end || start == 0});
    last_end = end;
    size_t width = regprune::Utf8CharLength(subject, at);
    at = at + width > end ? at + width : (at + 1 > end ? at + 1 : end);
  }
  return spans;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t first = input.find('\n');
  if (first == std::string_view::npos) return 0;
  size_t second = input.find('\n', first + 1);
  if (second == std::string_view::npos) return 0;
  std::string selecting_source(input.substr(0, first));
  std::string removal_source(input.substr(first + 1, second - first - 1));
  std::string_view text = input.substr(second + 1);

  auto selecting = regprune::CompileExpression(selecting_source);
  auto removal = regprune::CompileExpression(removal_source);
  const std::vector<regprune::Match> rules = {{selecting_source, {removal_source}}};
  auto out = regprune::HandleExpconf(text, rules);
  if (!selecting.ok()) {
    if (out.ok()) Fail("a selecting expression that does not compile was accepted");
    return 0;
  }
  if (!out.ok()) {
    if (removal.ok()) Fail("a rewrite with compiling expressions failed");
    return 0;
  }
  const std::string& result = out.value();
  if (result.size() > text.size()) Fail("output longer than input");
  auto again = regprune::HandleExpconf(text, rules);
  if (!again.ok() || again.value() != result) Fail("rewriting is not deterministic");

  size_t copied = 0, pos = 0;
  for (const Span& span : SelectedSpans(text, *selecting.value())) {
    std::string_view gap = text.substr(copied, span.start - copied);
    if (std::string_view(result).substr(pos, gap.size()) != gap) Fail("text between spans changed");
    pos += gap.size();
    copied = span.start;
    if (!span.rewritten) continue;
    if (!removal.ok()) Fail("a span was rewritten by a removal expression that does not compile");
    std::string piece = regprune::removeGroupBytes(text.substr(span.start, span.end - span.start),
                                                   *removal.value());
    if (std::string_view(result).substr(pos, piece.size()) != piece)
      Fail("span not rewritten as removal says");
    pos += piece.size();
    copied = span.end;
  }
  if (std::string_view(result).substr(pos) != text.substr(copied))
    Fail("text after the spans changed");
  return 0;
}
