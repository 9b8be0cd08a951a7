/*
 * Finds, in one look at a text, where each rule's first literals stand, and keeps those places
 * true across cuts. FirstLiteralTable gives each distinct first literal an id, lists the rules
 * that begin with it, and notes each rule's longest literal. RulePlaces runs the literal search
 * once and files each hit, in order, under every listed rule that owns the literal. After a pass
 * cuts, AfterCut shifts places to their new offsets, drops those the cut touched, and adds
 * literals that now span a junction. The total number of places is bounded: past the bound, the
 * rule with the most places is dropped and no longer listed.
 */
#include "rule_places.h"

#include <algorithm>
#include <map>

namespace regprune {

// Rules {"ab","cd"} and {"ab"} give ids ab=0 and cd=1, literal_rules [[0,1],[0]], rule_literals
// [[0,1],[0]] and rule_longest [2,2].
FirstLiteralTable FirstLiteralTable::Of(const std::vector<std::vector<std::string>>& literals) {
  FirstLiteralTable table;
  std::map<std::string_view, uint32_t> ids;
  std::vector<std::string> distinct;
  table.rule_literals.resize(literals.size());
  table.rule_longest.resize(literals.size());
  for (size_t rule = 0; rule < literals.size(); ++rule) {
    // A rule one of whose first literals is empty may match anywhere: it
    // gets no places.
    const std::vector<std::string>& of_rule = literals[rule];
    if (std::any_of(of_rule.begin(), of_rule.end(),
                    [](const std::string& l) { return l.empty(); })) {
      continue;
    }
    for (const std::string& literal : of_rule) {
      auto [it, added] = ids.emplace(literal, static_cast<uint32_t>(distinct.size()));
      if (added) {
        distinct.push_back(literal);
        table.literal_rules.emplace_back();
      }
      std::vector<uint32_t>& owners = table.literal_rules[it->second];
      // Rules are visited in order, so checking only the last owner keeps each rule once even when
      // it lists a literal twice.
      if (owners.empty() || owners.back() != rule) owners.push_back(static_cast<uint32_t>(rule));
      table.rule_literals[rule].push_back(it->second);
      table.rule_longest[rule] = std::max(table.rule_longest[rule], literal.size());
    }
  }
  table.search = LiteralSetSearch(std::move(distinct));
  return table;
}

// Files what the look finds under each rule that begins with it.
class RulePlaces::Recorder : public LiteralSetSearch::Sink {
 public:
  explicit Recorder(RulePlaces& places) : places_(places) {}
  void Found(size_t place, uint32_t literal) override {
    for (uint32_t rule : places_.table_.literal_rules[literal]) {
      if (places_.Listed(rule)) places_.Add(rule, place);
    }
  }

 private:
  RulePlaces& places_;
};

RulePlaces::RulePlaces(const FirstLiteralTable& table, std::string_view text, size_t first_rule,
                       size_t last_rule)
    : table_(table),
      first_rule_(first_rule),
      listed_(last_rule - first_rule),
      places_(last_rule - first_rule),
      bound_(text.size() / 64 + 4096) {
  bool any = false;
  for (size_t rule = first_rule; rule < last_rule; ++rule) {
    // A rule with no literals, or with an empty one, is never listed.
    listed_[rule - first_rule] = !table.rule_literals[rule].empty();
    any = any || listed_[rule - first_rule];
  }
  if (!any) return;
  Recorder recorder(*this);
  table.search.FindAll(text, 0, text.size(), recorder);
}

void RulePlaces::Add(size_t rule, size_t place) {
  std::vector<size_t>& places = places_[rule - first_rule_];
  // Two literals of the rule may stand at one place.
  if (!places.empty() && places.back() == place) return;
  places.push_back(place);
  if (++total_ > bound_) KeepWithinBound();
}

void RulePlaces::KeepWithinBound() {
  // Drops whole rules, the one with the most places first and the earliest rule on a tie, until
  // the total fits again.
  while (total_ > bound_) {
    size_t most = 0;
    for (size_t i = 1; i < places_.size(); ++i) {
      if (places_[i].size() > places_[most].size()) most = i;
    }
    Drop(first_rule_ + most);
  }
}

void RulePlaces::Drop(size_t rule) {
  if (!Listed(rule)) return;
  std::vector<size_t>& places = places_[rule - first_rule_];
  total_ -= places.size();
  // Swapping with an empty vector frees the memory, which clear() would keep.
  std::vector<size_t>().swap(places);
  listed_[rule - first_rule_] = false;
}

bool RulePlaces::AnyListedFrom(size_t rule) const {
  for (size_t r = std::max(rule, first_rule_); r < first_rule_ + listed_.size(); ++r) {
    if (listed_[r - first_rule_]) return true;
  }
  return false;
}

bool RulePlaces::AnyStandsAt(size_t rule, std::string_view text, size_t place) const {
  for (uint32_t literal : table_.rule_literals[rule]) {
    if (table_.search.StandsAt(text, place, literal)) return true;
  }
  return false;
}

// Places are ascending offsets of the text before the cut; cuts are sorted ranges of those same
// offsets. With cuts [(10,14)] and longest 3, place 5 stays at 5, place 12 lies in the cut and
// goes, and place 20 moves to 16. Place 8 reaches the cut (10 < 8+3) and stays only if one of the
// rule's literals still stands at 8 in the cut text.
void RulePlaces::Remap(size_t rule, const std::vector<std::pair<size_t, size_t>>& cuts,
                       std::string_view text) {
  std::vector<size_t>& places = places_[rule - first_rule_];
  const size_t longest = table_.rule_longest[rule];
  size_t kept = 0;
  size_t next_cut = 0;
  size_t removed = 0;  // bytes cut before the place
  for (const size_t place : places) {
    while (next_cut < cuts.size() && cuts[next_cut].second <= place) {
      removed += cuts[next_cut].second - cuts[next_cut].first;
      ++next_cut;
    }
    const bool reaches_cut = next_cut < cuts.size() && cuts[next_cut].first < place + longest;
    if (reaches_cut && cuts[next_cut].first <= place) continue;  // cut away
    const size_t moved = place - removed;
    if (reaches_cut && !AnyStandsAt(rule, text, moved)) continue;
    places[kept++] = moved;
  }
  // The total counts every listed place, so it loses exactly the places removed here.
  total_ -= places.size() - kept;
  places.resize(kept);
}

void RulePlaces::AfterCut(const std::vector<std::pair<size_t, size_t>>& cuts, std::string_view text,
                          size_t from_rule) {
  if (cuts.empty()) return;
  const size_t end_rule = first_rule_ + places_.size();
  for (size_t rule = std::max(from_rule, first_rule_); rule < end_rule; ++rule) {
    if (Listed(rule)) Remap(rule, cuts, text);
  }

  // The places whose literal covers a junction, for the rules that still
  // run, gathered apart: windows of near junctions overlap.
  struct Junctions : LiteralSetSearch::Sink {
    const RulePlaces* places = nullptr;
    size_t from_rule = 0;
    std::vector<std::pair<size_t, size_t>> found;  // rule, place
    void Found(size_t place, uint32_t literal) override {
      for (uint32_t rule : places->table_.literal_rules[literal]) {
        if (rule >= from_rule && places->Listed(rule)) found.emplace_back(rule, place);
      }
    }
  } junctions;
  junctions.places = this;
  junctions.from_rule = from_rule;
  size_t removed = 0;
  size_t previous = std::string_view::npos;
  for (const auto& [start, end] : cuts) {
    // The junction's offset in the cut text: cut start less the bytes cut before it. Cuts (10,14)
    // and (14,16) both give junction 10, so only one search is made there.
    const size_t junction = start - removed;
    removed += end - start;
    if (junction == previous) continue;  // cuts side by side make one junction
    previous = junction;
    table_.search.FindAcross(text, junction, junctions);
  }
  if (junctions.found.empty()) return;
  // Sorting by rule, then place, groups each rule's finds, in ascending order, for a merge with
  // its ascending places; duplicates found from overlapping windows go.
  std::sort(junctions.found.begin(), junctions.found.end());
  junctions.found.erase(std::unique(junctions.found.begin(), junctions.found.end()),
                        junctions.found.end());
  std::vector<size_t> merged;
  for (size_t i = 0; i < junctions.found.size();) {
    const size_t rule = junctions.found[i].first;
    size_t j = i;
    while (j < junctions.found.size() && junctions.found[j].first == rule) ++j;
    std::vector<size_t>& places = places_[rule - first_rule_];
    merged.clear();
    merged.reserve(places.size() + (j - i));
    size_t k = 0;
    for (; i < j; ++i) {
      const size_t place = junctions.found[i].second;
      while (k < places.size() && places[k] < place) merged.push_back(places[k++]);
      // A place already listed is not counted again; only new places raise the total.
      if (k < places.size() && places[k] == place) continue;
      merged.push_back(place);
      ++total_;
    }
    merged.insert(merged.end(), places.begin() + k, places.end());
    places.swap(merged);
  }
  // The added places may push the total past the bound.
  KeepWithinBound();
}

}  // namespace regprune
