// Rewrites fuzzed text by fuzzed rules (the layouts of fuzzed_rules.h) with
// regprune-check's cut recorder listening, and checks that the cuts, mapped
// back to the original text and removed from it, give what the rewriting
// wrote.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cut_recorder.h"
#include "fuzzed_rules.h"
#include "rewriting.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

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
  if (!regprune::fuzzing::DecodeRulesAndText(input, rules, text)) return 0;

  regprune::check::CutRecorder recorder(rules.size());
  auto out = regprune::HandleExpconf(text, rules, &recorder);
  if (!out.ok()) return 0;
  recorder.Finish();
  if (WithoutOriginalCuts(text, recorder.cuts()) != out.value())
    Fail("the cuts in original offsets do not give the output");
  return 0;
}
