#include "selecting_expression.h"

#include <algorithm>
#include <functional>

#include "expression.h"

namespace regprune {
namespace {

// Atoms shorter than this are too common to rule out anything.
constexpr int kMinAtomLength = 3;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view lower_atom) {
  struct Hash {
    size_t operator()(char c) const { return std::hash<char>()(LowerAscii(c)); }
  };
  struct Equal {
    bool operator()(char a, char b) const { return LowerAscii(a) == LowerAscii(b); }
  };
  std::boyer_moore_horspool_searcher searcher(lower_atom.begin(), lower_atom.end(), Hash(),
                                              Equal());
  return std::search(text.begin(), text.end(), searcher) != text.end();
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
