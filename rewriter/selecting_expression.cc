#include "selecting_expression.h"

#include <algorithm>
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
  return selecting;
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
