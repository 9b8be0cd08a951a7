#include "selecting_expression.h"

#include <algorithm>
#include <iterator>

#include "expression.h"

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

// Whether an atom can be looked for with a byte search at all: the engine's
// case folding maps K and S also to U+212A and U+017F, and an atom beyond
// ASCII would need Unicode folding or may name U+FFFD, which stands in the
// searched text for bytes that the original does not hold.
bool SearchableAtom(std::string_view atom, bool text_is_ascii) {
  for (char c : atom) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
    if (!text_is_ascii && (c == 'k' || c == 's')) return false;
  }
  return true;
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

bool SelectingExpression::MayMatch(std::string_view text, bool text_is_ascii) const {
  if (atoms_.empty()) return true;
  std::vector<int> present;
  for (size_t i = 0; i < atoms_.size(); ++i) {
    if (!SearchableAtom(atoms_[i], text_is_ascii) || ContainsIgnoringAsciiCase(text, atoms_[i])) {
      present.push_back(static_cast<int>(i));
    }
  }
  std::vector<int> potential;
  filter_->AllPotentials(present, &potential);
  return !potential.empty();
}

}  // namespace regprune
