#include "selecting_expression.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "expression.h"
#include "utf8.h"

namespace regprune {
namespace {

// Atoms shorter than this are too common to rule out anything.
constexpr int kMinAtomLength = 3;

unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Horspool's search for an atom (lower case, as the prefilter gives it) in
// `text`, ASCII letters matching either case.
bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view lower_atom) {
  const size_t m = lower_atom.size();
  if (m == 0) return true;
  if (m > text.size()) return false;
  const auto* atom = reinterpret_cast<const unsigned char*>(lower_atom.data());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t skip[256];
  std::fill(std::begin(skip), std::end(skip), m);
  for (size_t i = 0; i + 1 < m; ++i) {
    skip[atom[i]] = m - 1 - i;
    if (atom[i] >= 'a' && atom[i] <= 'z') skip[atom[i] - 'a' + 'A'] = m - 1 - i;
  }
  for (size_t pos = 0; pos + m <= text.size(); pos += skip[p[pos + m - 1]]) {
    if (LowerAscii(p[pos + m - 1]) != atom[m - 1]) continue;
    size_t i = 0;
    while (i + 1 < m && LowerAscii(p[pos + i]) == atom[i]) ++i;
    if (i + 1 == m) return true;
  }
  return false;
}

enum class AtomSearch { kBytes, kEngine, kAssumePresent };

// How an atom can be looked for in a text. A plain ASCII search misses the
// non-ASCII case partners of k and s, and an atom beyond ASCII needs Unicode
// case folding: the engine searches those. An atom holding U+FFFD may stand
// in the searched text for bytes that the original does not hold.
AtomSearch HowToSearch(std::string_view atom, const TextFacts& facts) {
  if (!facts.valid && atom.find("\xEF\xBF\xBD") != std::string_view::npos) {
    return AtomSearch::kAssumePresent;
  }
  for (char c : atom) {
    if (static_cast<unsigned char>(c) >= 0x80) return AtomSearch::kEngine;
    if (facts.has_ascii_fold_partners && (c == 'k' || c == 's')) return AtomSearch::kEngine;
  }
  return AtomSearch::kBytes;
}

// Whether `source` has an alternation outside every group and class, which
// would let a match begin with something else.
bool HasTopLevelAlternation(std::string_view source) {
  int depth = 0;
  for (size_t pos = 0; pos < source.size(); ++pos) {
    char c = source[pos];
    if (c == '\\') {
      if (pos + 1 < source.size() && source[pos + 1] == 'Q') return true;  // literal text: give up
      ++pos;
    } else if (c == '[') {
      // A class ends at the first ']' that is not its first character.
      size_t end = pos + 1;
      if (end < source.size() && source[end] == '^') ++end;
      if (end < source.size() && source[end] == ']') ++end;
      for (; end < source.size() && source[end] != ']'; ++end) {
        if (source[end] == '\\') ++end;
      }
      pos = end;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == '|' && depth <= 0) {
      return true;
    }
  }
  return false;
}

// The literal bytes every match of `source` begins with, read off its text:
// after a leading \b, the run of plain and escaped ASCII characters at its
// start, less a last one that a repetition follows. Anything else (an
// alternation outside groups, a class, another assertion, a group or flags
// first) ends it or gives no prefix: a shorter prefix is always safe, a wrong
// one never is.
std::string LiteralPrefix(std::string_view source) {
  constexpr size_t kShortest = 3;  // shorter ones hardly beat the engine's own
  if (HasTopLevelAlternation(source)) return "";
  constexpr std::string_view kSpecial = ".^$|?*+()[]{}";
  std::string prefix;
  size_t pos = source.starts_with("\\b") ? 2 : 0;
  while (pos < source.size()) {
    unsigned char c = source[pos];
    if (c == '\\') {
      if (pos + 1 == source.size()) break;
      unsigned char escaped = source[pos + 1];
      bool punctuation = escaped > ' ' && escaped < 0x7F && !std::isalnum(escaped);
      if (!punctuation) break;
      prefix += static_cast<char>(escaped);
      pos += 2;
    } else if (c >= ' ' && c < 0x7F &&
               kSpecial.find(static_cast<char>(c)) == std::string_view::npos) {
      prefix += static_cast<char>(c);
      ++pos;
    } else {
      break;
    }
  }
  if (pos < source.size() && !prefix.empty() &&
      std::string_view("?*+{").find(source[pos]) != std::string_view::npos) {
    prefix.pop_back();
  }
  return prefix.size() >= kShortest ? prefix : "";
}

// Where in `literal` the byte least common in source code stands, by a rough
// rank: spaces, lower-case letters and the usual punctuation are common;
// capitals, digits and the rarer signs are not.
size_t RarestInSource(std::string_view literal) {
  auto commonness = [](unsigned char c) {
    if (c == ' ' || c == '\n' || c == '\t') return 9;
    if (std::string_view("etaoinsrlcdu").find(static_cast<char>(c)) != std::string_view::npos) return 8;
    if (c >= 'a' && c <= 'z') return 6;
    if (std::string_view("(),;_=*.").find(static_cast<char>(c)) != std::string_view::npos) return 7;
    if (c >= '0' && c <= '9') return 4;
    if (c >= 'A' && c <= 'Z') return 3;
    return 5;
  };
  size_t rarest = 0;
  for (size_t i = 1; i < literal.size(); ++i) {
    if (commonness(literal[i]) < commonness(literal[rarest])) rarest = i;
  }
  return rarest;
}

}  // namespace

Result<SelectingExpression> SelectingExpression::Compile(std::string_view source) {
  SelectingExpression selecting;
  selecting.filter_ = std::make_unique<re2::FilteredRE2>(kMinAtomLength);
  int id = 0;
  re2::StringPiece piece(source.data(), source.size());
  if (selecting.filter_->Add(piece, re2::RE2::Quiet, &id) != re2::RE2::NoError) {
    // The filter keeps only the error code; compiling again gives the text.
    return CompileExpression(source).error();
  }
  if (auto refused = RefusedConstruct(source)) return Error{CompileErrorText(source, *refused)};
  selecting.filter_->Compile(&selecting.atoms_);
  selecting.literal_prefix_ = LiteralPrefix(source);
  selecting.rare_index_ = RarestInSource(selecting.literal_prefix_);
  return selecting;
}

size_t SelectingExpression::NextPossibleStart(std::string_view subject, size_t from) const {
  const size_t m = literal_prefix_.size();
  if (m == 0) return from;
  const char* begin = subject.data();
  const char* end = begin + subject.size();
  const char rare = literal_prefix_[rare_index_];
  // memchr for the prefix's rarest byte, then a compare where it fits.
  for (const char* at = begin + from + rare_index_; at < end;) {
    const char* hit = static_cast<const char*>(std::memchr(at, rare, end - at));
    if (hit == nullptr) break;
    const char* start = hit - rare_index_;
    if (static_cast<size_t>(end - start) < m) break;
    if (std::memcmp(start, literal_prefix_.data(), m) == 0) return start - begin;
    at = hit + 1;
  }
  return std::string_view::npos;
}

TextFacts TextFacts::Of(std::string_view text) {
  TextFacts facts;
  if (IsAscii(text)) return facts;
  facts.valid = IsValidUtf8(text);
  facts.has_ascii_fold_partners = text.find("\xE2\x84\xAA") != std::string_view::npos ||
                                  text.find("\xC5\xBF") != std::string_view::npos;
  return facts;
}

bool SelectingExpression::MayMatch(std::string_view text, const TextFacts& facts) const {
  // A literal start is one look, and tells more than the atoms. It is ASCII,
  // so it stands in the searched text wherever it stands in the original.
  if (!literal_prefix_.empty()) return NextPossibleStart(text, 0) != std::string_view::npos;
  if (atoms_.empty()) return true;
  std::vector<int> present;
  for (size_t i = 0; i < atoms_.size(); ++i) {
    bool found = true;
    switch (HowToSearch(atoms_[i], facts)) {
      case AtomSearch::kBytes:
        found = ContainsIgnoringAsciiCase(text, atoms_[i]);
        break;
      case AtomSearch::kEngine: {
        atom_literals_.resize(atoms_.size());
        if (!atom_literals_[i]) {
          re2::RE2::Options options(re2::RE2::Quiet);
          options.set_literal(true);
          options.set_case_sensitive(false);
          atom_literals_[i] = std::make_unique<re2::RE2>(atoms_[i], options);
        }
        found = !atom_literals_[i]->ok() ||
                re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *atom_literals_[i]);
        break;
      }
      case AtomSearch::kAssumePresent:
        break;
    }
    if (found) present.push_back(static_cast<int>(i));
  }
  std::vector<int> potential;
  filter_->AllPotentials(present, &potential);
  return !potential.empty();
}

}  // namespace regprune
