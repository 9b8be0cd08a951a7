// Throughput of the rewriting core.
//
//   Rare/*:   one rule whose selecting expression matches about once per
//             megabyte of a 64 MB text, against a bare engine scan that finds
//             the same matches plus one copy of the text.
//   Dense/*:  a rule that selects on most lines of an 8 MB text, and what
//             compiling its two expressions costs next to one pass; the same
//             pass told to an observer that only counts, against which the
//             pass without one shows the observer costs nothing unless given.
//   Read/*:   reading one expression (ReadExpression) of 10,000 and of 100,000
//             pieces, for each shape: deep nesting, stacked repetitions, long
//             runs of zero-width pieces, literals, POSIX-looking members.
//             Linear reading takes ten times as long for ten times the pieces.
//   FoldPartner/*: a pass whose repeated character folds to the first
//             literal's first byte (kk(?i:\x{212A})*\s), over 100 KB and 1 MB of
//             "k"; the same with k itself as the peer. Linear: the same time
//             per byte at both sizes.
//   Shapes/*: with REGPRUNE_BENCH_TEXT and REGPRUNE_BENCH_RULES naming a text
//             and a rule file, each rule alone over the text (Shapes/rule:N)
//             and all of them in order (Shapes/all), and none (Shapes/none:
//             the copy of the text the core is given); the floor of all of
//             them (Shapes/floor: one copy, and every place of every rule's
//             first literals found in one look at the text).
//
// bench/rewriter_bench.py runs this and prints the ratios.
#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "expression.h"
#include "expression_syntax.h"
#include "literal_set_search.h"
#include "rewriting.h"
#include "rule_file.h"

namespace {

// The lines of the CUDA-like text: kernels, launches, runtime calls, each
// "%" a number that varies. bench/porting_workload.py reads the same file for
// the texts it writes, so that both benches measure one kind of source.
const std::vector<std::string>& CudaLikeLines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> read;
    std::ifstream file(REGPRUNE_BENCH_CUDA_LIKE_LINES);
    for (std::string line; std::getline(file, line);) read.push_back(line + "\n");
    if (read.empty()) {
      std::fprintf(stderr, "no lines in %s\n", REGPRUNE_BENCH_CUDA_LIKE_LINES);
      std::exit(2);
    }
    return read;
  }();
  return lines;
}

// CUDA-like source. `marker_every` lines carry a call the rare rule selects.
std::string CudaLikeText(size_t bytes, size_t marker_every) {
  const std::vector<std::string>& lines = CudaLikeLines();
  std::string text;
  text.reserve(bytes + 256);
  for (size_t line = 0; text.size() < bytes; ++line) {
    if (marker_every && line % marker_every == marker_every - 1) {
      text += "  cudaDeviceSynchronize(stream_sync);\n";
      continue;
    }
    std::string l = lines[line % lines.size()];
    auto pos = l.find('%');
    if (pos != std::string::npos) l.replace(pos, 1, std::to_string(line % 1000));
    text += l;
  }
  return text;
}

const std::string& RareText() {
  static const std::string text = CudaLikeText(64 << 20, 20000);
  return text;
}

const std::string& DenseText() {
  static const std::string text = CudaLikeText(8 << 20, 0);
  return text;
}

const char kRareSelecting[] = R"(cudaDeviceSynchronize\([^)]*\))";
const char kRareRemoval[] = R"(\((\w+)\))";

void BM_Rare_Pass(benchmark::State& state) {
  const std::vector<regprune::Match> rules = {{kRareSelecting, {kRareRemoval}}};
  for (auto _ : state) {
    auto out = regprune::HandleExpconf(RareText(), rules);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * RareText().size());
}
BENCHMARK(BM_Rare_Pass)->Unit(benchmark::kMillisecond);

void BM_Rare_BareScanPlusCopy(benchmark::State& state) {
  re2::RE2 selecting(kRareSelecting);
  const std::string& text = RareText();
  for (auto _ : state) {
    re2::StringPiece input(text), found;
    size_t matches = 0;
    while (selecting.Match(input, found.empty() ? 0 : found.end() - text.data(), text.size(),
                           re2::RE2::UNANCHORED, &found, 1)) {
      ++matches;
      if (found.end() == text.data() + text.size()) break;
    }
    std::string copy(text);
    benchmark::DoNotOptimize(copy.data());
    benchmark::DoNotOptimize(matches);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Rare_BareScanPlusCopy)->Unit(benchmark::kMillisecond);

const char kDenseSelecting[] = R"(\w+\([^;{]*\);)";
const char kDenseRemoval[] = R"((,\s*\d+)|(, stream))";

void BM_Dense_Pass(benchmark::State& state) {
  const std::vector<regprune::Match> rules = {{kDenseSelecting, {kDenseRemoval}}};
  for (auto _ : state) {
    auto out = regprune::HandleExpconf(DenseText(), rules);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * DenseText().size());
}
BENCHMARK(BM_Dense_Pass)->Unit(benchmark::kMillisecond);

// Counts what it is told, as cheaply as an observer can.
class CountingObserver : public regprune::RewriteObserver {
 public:
  void PassStarted(std::size_t, std::size_t, std::string_view) override { ++passes; }
  void SpanSelected(std::size_t, std::size_t, bool) override { ++spans; }
  void BytesCut(std::size_t, std::string_view bytes) override { cut += bytes.size(); }
  std::size_t passes = 0, spans = 0, cut = 0;
};

void BM_Dense_PassWithObserver(benchmark::State& state) {
  const std::vector<regprune::Match> rules = {{kDenseSelecting, {kDenseRemoval}}};
  CountingObserver observer;
  for (auto _ : state) {
    auto out = regprune::HandleExpconf(DenseText(), rules, &observer);
    benchmark::DoNotOptimize(out);
  }
  benchmark::DoNotOptimize(observer.cut);
  state.SetBytesProcessed(state.iterations() * DenseText().size());
}
BENCHMARK(BM_Dense_PassWithObserver)->Unit(benchmark::kMillisecond);

void BM_Dense_CompileBoth(benchmark::State& state) {
  for (auto _ : state) {
    auto a = regprune::CompileExpression(kDenseSelecting);
    auto b = regprune::CompileExpression(kDenseRemoval);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_Dense_CompileBoth)->Unit(benchmark::kMicrosecond);

std::string Repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Expressions of `pieces` pieces, by shape.
std::string ReadShape(const std::string& shape, size_t pieces) {
  if (shape == "nesting") return Repeated("(?:", pieces) + "ab" + Repeated(")", pieces);
  if (shape == "stars") return "ab" + Repeated("\\Q\\E*", pieces);
  if (shape == "spaces") return "ab" + Repeated("\\s*", pieces) + "[^;]*";
  if (shape == "empties") return "ab" + Repeated("(?:)", pieces);
  if (shape == "literals") return "ab" + Repeated("c", pieces);
  return "ab[" + Repeated("[:a", pieces) + "]";  // posix
}

void RegisterReads() {
  for (const char* shape : {"nesting", "stars", "spaces", "empties", "literals", "posix"}) {
    for (size_t pieces : {10'000, 100'000}) {
      auto run = [](benchmark::State& state, std::string source) {
        re2::RE2 compiled(source, re2::RE2::Quiet);
        if (!compiled.ok()) std::abort();
        for (auto _ : state) {
          auto reading = regprune::ReadExpression(source, compiled);
          benchmark::DoNotOptimize(reading);
        }
      };
      benchmark::RegisterBenchmark(
          ("Read/" + std::string(shape) + "/" + std::to_string(pieces)).c_str(), run,
          ReadShape(shape, pieces))
          ->Unit(benchmark::kMillisecond);
    }
  }
}

void RegisterFoldPartners() {
  const std::pair<const char*, const char*> shapes[] = {
      {"kelvin", R"(kk(?i:\x{212A})*\s)"}, {"k", R"(kk(?i:k)*\s)"}};
  for (const auto& [name, selecting] : shapes) {
    for (size_t bytes : {100'000, 1'000'000}) {
      auto run = [](benchmark::State& state, std::vector<regprune::Match> rules, size_t size) {
        const std::string text(size, 'k');
        for (auto _ : state) {
          auto out = regprune::HandleExpconf(text, rules);
          benchmark::DoNotOptimize(out);
        }
        state.SetBytesProcessed(state.iterations() * size);
      };
      benchmark::RegisterBenchmark(
          ("FoldPartner/" + std::string(name) + "/" + std::to_string(bytes)).c_str(), run,
          std::vector<regprune::Match>{{selecting, {"(k)"}}}, bytes)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

std::string ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The literals that begin every match, of all of `rules` together, none
// the beginning of another (where the longer stands, so does the shorter).
regprune::LiteralSetSearch AllFirstLiterals(const std::vector<regprune::Match>& rules) {
  std::vector<std::string> all;
  for (const regprune::Match& rule : rules) {
    for (std::string& literal : regprune::ReadFirstLiterals(rule.Expstr)) all.push_back(literal);
  }
  std::sort(all.begin(), all.end());
  std::vector<std::string> kept;
  for (std::string& literal : all) {
    if (!kept.empty() && literal.starts_with(kept.back())) continue;
    kept.push_back(std::move(literal));
  }
  return regprune::LiteralSetSearch(std::move(kept));
}

// How many places of `text` hold one of the literals of `search`, found in
// one look at the text.
size_t PlacesOfAny(const regprune::LiteralSetSearch& search, std::string_view text) {
  struct Count : regprune::LiteralSetSearch::Sink {
    void Found(size_t, uint32_t) override { ++places; }
    size_t places = 0;
  } count;
  search.FindAll(text, 0, text.size(), count);
  return count.places;
}

// One benchmark per rule of the rule file, and one of them all, over the
// text; nothing where the two are not given. Shapes/floor is what any way of
// applying them must do at least: copy the text once and find every place
// where a rule's first literal stands.
void RegisterShapes() {
  const char* text_path = std::getenv("REGPRUNE_BENCH_TEXT");
  const char* rules_path = std::getenv("REGPRUNE_BENCH_RULES");
  if (text_path == nullptr || rules_path == nullptr) return;
  static const std::string text = ReadWholeFile(text_path);
  auto decoded = regprune::DecodeExpconf(ReadWholeFile(rules_path));
  if (!decoded.ok()) std::abort();
  static const std::vector<regprune::Match> rules = decoded.value().Match;
  auto run = [](benchmark::State& state, std::vector<regprune::Match> some) {
    for (auto _ : state) {
      auto out = regprune::HandleExpconf(text, some);
      benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
  };
  for (size_t i = 0; i < rules.size(); ++i) {
    benchmark::RegisterBenchmark(("Shapes/rule:" + std::to_string(i)).c_str(), run,
                                 std::vector<regprune::Match>{rules[i]})
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Shapes/all", run, rules)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Shapes/none", run, std::vector<regprune::Match>{})
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Shapes/floor", [](benchmark::State& state) {
    const regprune::LiteralSetSearch literals = AllFirstLiterals(rules);
    for (auto _ : state) {
      std::string copy = text;
      benchmark::DoNotOptimize(copy.data());
      benchmark::DoNotOptimize(PlacesOfAny(literals, copy));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterReads();
  RegisterFoldPartners();
  RegisterShapes();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
