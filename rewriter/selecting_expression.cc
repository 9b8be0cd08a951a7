#include "selecting_expression.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "expression.h"
#include "utf8.h"

namespace regprune {
namespace {

// Atoms shorter than this are too common to rule out anything.
constexpr int kMinAtomLength = 3;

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

// Whether no match of `source` can hold a line feed, read conservatively
// off its text: literals other than control characters, '.', the classes
// \w, \d and \S, classes in brackets that are not negated and hold nothing
// but such members, word boundaries, groups, repetitions and alternations,
// and flags other than s (which lets '.' match a line feed). Anything else
// (\s, \W, \D, a negated class, a character by its code, Unicode classes,
// anchors, quoted text) says no: a wrong no costs speed, a wrong yes a
// different match.
bool MatchesStayOnOneLine(std::string_view source) {
  auto is_control = [](unsigned char c) { return c < ' ' || c == 0x7F; };
  auto is_punctuation = [](unsigned char c) { return c > ' ' && c < 0x7F && !std::isalnum(c); };
  const size_t size = source.size();
  for (size_t pos = 0; pos < size; ++pos) {
    const unsigned char c = source[pos];
    if (is_control(c) || c == '^' || c == '$') return false;
    if (c == '\\') {
      if (++pos == size) return false;
      const unsigned char escaped = source[pos];
      if (!is_punctuation(escaped) && std::string_view("bBwdS").find(escaped) == std::string_view::npos) {
        return false;
      }
    } else if (c == '[') {
      if (++pos < size && source[pos] == '^') return false;
      if (pos < size && source[pos] == ']') ++pos;  // a ']' first is a member
      for (; pos < size && source[pos] != ']'; ++pos) {
        const unsigned char member = source[pos];
        if (is_control(member)) return false;
        if (member == '[' && pos + 1 < size && source[pos + 1] == ':') return false;
        if (member == '\\') {
          if (++pos == size) return false;
          const unsigned char escaped = source[pos];
          if (!is_punctuation(escaped) && std::string_view("wdS").find(escaped) == std::string_view::npos) {
            return false;
          }
        }
      }
      if (pos == size) return false;
    } else if (c == '(' && pos + 1 < size && source[pos + 1] == '?') {
      pos += 2;
      if (pos < size && (source[pos] == 'P' || source[pos] == '<')) {
        // A named group: its name runs to '>'.
        while (pos < size && source[pos] != '>') {
          if (is_control(static_cast<unsigned char>(source[pos]))) return false;
          ++pos;
        }
        if (pos == size) return false;
        continue;
      }
      for (; pos < size && source[pos] != ':' && source[pos] != ')'; ++pos) {
        if (std::string_view("imU-").find(source[pos]) == std::string_view::npos) return false;
      }
      if (pos == size) return false;
    }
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
  for (const std::string& atom : selecting.atoms_) {
    selecting.atom_searches_.emplace_back(atom, LiteralSearch::kIgnoreAsciiCase);
  }
  if (std::string prefix = LiteralPrefix(source); !prefix.empty()) {
    selecting.literal_prefix_.emplace(std::move(prefix), LiteralSearch::kExact);
  }
  selecting.one_line_ = MatchesStayOnOneLine(source);
  // An atom is one that every match holds when the prefilter rules a match
  // out once that atom alone is missing. The longest tells the most.
  std::vector<int> all_but_one;
  std::vector<int> potential;
  for (size_t i = 0; i < selecting.atoms_.size(); ++i) {
    all_but_one.clear();
    for (size_t j = 0; j < selecting.atoms_.size(); ++j) {
      if (j != i) all_but_one.push_back(static_cast<int>(j));
    }
    selecting.filter_->AllPotentials(all_but_one, &potential);
    if (!potential.empty()) continue;
    if (selecting.required_atom_ < 0 ||
        selecting.atoms_[i].size() > selecting.atoms_[selecting.required_atom_].size()) {
      selecting.required_atom_ = static_cast<int>(i);
    }
  }
  return selecting;
}

SelectingExpression::Search::Search(const SelectingExpression& selecting, std::string_view subject,
                                    const TextFacts& facts)
    : selecting_(selecting), subject_(subject) {
  if (selecting.one_line_ && !selecting.literal_prefix_ && selecting.required_atom_ >= 0 &&
      HowToSearch(selecting.atoms_[selecting.required_atom_], facts) == AtomSearch::kBytes) {
    inner_literal_ = &selecting.atom_searches_[selecting.required_atom_];
  }
}

size_t SelectingExpression::Search::LineStartAfter(size_t from, size_t at) const {
  const void* feed = memrchr(subject_.data() + from, '\n', at - from);
  return feed == nullptr ? from : static_cast<const char*>(feed) - subject_.data() + 1;
}

size_t SelectingExpression::Search::LineEnd(size_t at) {
  // Searches go forward through the subject; on a long line many of them
  // end at the same line feed, which is looked for once.
  if (at < feed_known_from_ || at > next_feed_) {
    const void* feed = std::memchr(subject_.data() + at, '\n', subject_.size() - at);
    next_feed_ = feed == nullptr ? subject_.size() : static_cast<const char*>(feed) - subject_.data();
    feed_known_from_ = at;
  }
  return next_feed_;
}

bool SelectingExpression::Search::Next(size_t from, re2::StringPiece* found) {
  const re2::StringPiece piece(subject_.data(), subject_.size());
  // A search may begin at the first place a match can: with no match before
  // it, the engine finds the same match from there, context included. Where
  // no match can hold a line feed, a match lies inside one line, and the
  // engine finds it reading that line alone.
  for (;;) {
    size_t begin = from;
    size_t end = subject_.size();
    if (selecting_.literal_prefix_) {
      begin = selecting_.literal_prefix_->Find(subject_, from);
      if (begin == std::string_view::npos) return false;
      if (selecting_.one_line_) end = LineEnd(begin);
    } else if (inner_literal_ != nullptr) {
      const size_t at = inner_literal_->Find(subject_, from);
      if (at == std::string_view::npos) return false;
      begin = LineStartAfter(from, at);
      end = LineEnd(at);
    }
    if (selecting_.regexp().Match(piece, begin, end, re2::RE2::UNANCHORED, found, 1)) return true;
    // No match lies before `end`, and none can start at a line feed.
    if (end == subject_.size()) return false;
    from = end + 1;
  }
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
  if (literal_prefix_) return literal_prefix_->Find(text, 0) != std::string_view::npos;
  if (atoms_.empty()) return true;
  std::vector<int> present;
  for (size_t i = 0; i < atoms_.size(); ++i) {
    bool found = true;
    switch (HowToSearch(atoms_[i], facts)) {
      case AtomSearch::kBytes:
        found = atom_searches_[i].Find(text, 0) != std::string_view::npos;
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
