// Where each rule's first literals stand in a text, found for all rules in
// one look at it and kept true while the passes cut the text.
//
//   const FirstLiteralTable table = FirstLiteralTable::Of(literals_of_each_rule);
//   RulePlaces places(table, text, 0, rules.size());
//   ... a pass of rule r cuts `cuts` out of the text, which is now `text` ...
//   places.AfterCut(cuts, text, r);
//
// Rules apply in order, each to the text the rules before it left; a pass
// searches only at the places of its rule's first literals. Rather than each
// pass looking at the whole text for its own literals, one look finds the
// literals of every rule, and each cut updates the places of the passes
// still to run. That is exact because of one premise: a cut joins the
// bytes on either side of it and moves the rest, and changes nothing else.
// So after a cut, a literal stands at a place of the new text exactly where
//  - it stood at the place's old offset and the bytes it covered are all
//    still there (a place inside a cut, or whose literal reached one, is
//    looked at again), or
//  - it covers a junction, where cut bytes were: only the places less than
//    the longest literal before each junction need a look.
// RulePlaces.AgreeWithAFreshLookAfterEveryCut checks the places kept
// through random cuts against a fresh look after each.
//
// Offsets are those of the text itself (not of a pass's searched form). The
// places of all rules together are held to about a sixty-fourth of the
// text's length in offsets: past that, the rule with the most places is
// dropped, and its passes look for their literals themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "literal_set_search.h"

namespace regprune {

/// The first literals of every rule of a set, ready to be looked for at once.
struct FirstLiteralTable {
  /// `literals[r]`: those every match of rule r begins with; empty where a
  /// match may begin otherwise (the rule gets no places).
  static FirstLiteralTable Of(const std::vector<std::vector<std::string>>& literals);

  LiteralSetSearch search{{}};
  std::vector<std::vector<uint32_t>> rule_literals;  // of each rule, ids in `search`
  std::vector<std::vector<uint32_t>>
      literal_rules;                 // of each literal, the rules that begin with it
  std::vector<size_t> rule_longest;  // each rule's longest first literal
};

class RulePlaces {
 public:
  /// The places of rules [first_rule, last_rule) of `table` in `text`.
  RulePlaces(const FirstLiteralTable& table, std::string_view text, size_t first_rule,
             size_t last_rule);

  /// Whether the places of `rule` are kept; else its passes look for
  /// themselves.
  bool Listed(size_t rule) const {
    return rule >= first_rule_ && rule < first_rule_ + listed_.size() &&
           listed_[rule - first_rule_];
  }

  /// Every place, in order, where a first literal of `rule` stands; Listed
  /// rules only.
  const std::vector<size_t>& Of(size_t rule) const { return places_[rule - first_rule_]; }

  /// Stops keeping the places of `rule`.
  void Drop(size_t rule);

  /// Whether the places of any rule from `rule` on are kept.
  bool AnyListedFrom(size_t rule) const;

  /// The most cuts of one pass that AfterCut is told of (as many offsets as
  /// the places may take): after a pass that cuts more, a fresh look costs
  /// less than following every cut, and keeping them would cost memory.
  size_t MostCuts() const { return bound_; }

  /// The places of the rules from `from_rule` on, after a pass cut the
  /// ranges `cuts` (sorted, apart, in offsets of the text the pass started
  /// from) out of the text, which is now `text`.
  void AfterCut(const std::vector<std::pair<size_t, size_t>>& cuts, std::string_view text,
                size_t from_rule);

 private:
  class Recorder;
  // Places a place of `rule`, whose list ends before it.
  void Add(size_t rule, size_t place);
  void KeepWithinBound();
  bool AnyStandsAt(size_t rule, std::string_view text, size_t place) const;
  void Remap(size_t rule, const std::vector<std::pair<size_t, size_t>>& cuts,
             std::string_view text);

  const FirstLiteralTable& table_;
  size_t first_rule_;
  std::vector<bool> listed_;
  std::vector<std::vector<size_t>> places_;
  size_t total_ = 0;
  size_t bound_;
};

}  // namespace regprune
