#include "rule_places.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace regprune {
namespace {

// Where any of `literals` stands in `text`, by a plain look.
std::vector<size_t> PlainPlaces(const std::vector<std::string>& literals, const std::string& text) {
  std::vector<size_t> places;
  for (size_t place = 0; place < text.size(); ++place) {
    for (const std::string& literal : literals) {
      if (text.compare(place, literal.size(), literal) == 0) {
        places.push_back(place);
        break;
      }
    }
  }
  return places;
}

// Random cuts, sorted and apart, of a text of `size` bytes; some side by
// side, some empty of neighbours.
std::vector<std::pair<size_t, size_t>> RandomCuts(std::mt19937& random, size_t size) {
  std::vector<std::pair<size_t, size_t>> cuts;
  size_t at = 0;
  while (size > 0 && at < size && cuts.size() < 6) {
    const size_t start = at + random() % (size - at);
    const size_t end = start + 1 + random() % std::min<size_t>(4, size - start);
    cuts.emplace_back(start, end);
    at = random() % 3 == 0 ? end : end + 1 + random() % 8;
  }
  return cuts;
}

std::string WithoutCuts(const std::string& text,
                        const std::vector<std::pair<size_t, size_t>>& cuts) {
  std::string kept;
  size_t from = 0;
  for (auto [start, end] : cuts) {
    kept += text.substr(from, start - from);
    from = end;
  }
  return kept + text.substr(from);
}

// The premise the places rest on: after each pass's cuts, the places kept
// for the rules still to run are those a fresh look at the new text finds,
// the literals a cut broke gone and those it joined found.
TEST(RulePlaces, AgreeWithAFreshLookAfterEveryCut) {
  std::mt19937 random(17);
  const std::vector<std::vector<std::string>> rules = {
      {"ab"}, {"abc", "ca"}, {"b"}, {"a_b", "cc", "bca"}, {}, {"aaaa"}, {"_"}};
  const FirstLiteralTable table = FirstLiteralTable::Of(rules);
  const std::string alphabet = "abc_";
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 120, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    RulePlaces places(table, text, 0, rules.size());
    for (size_t rule = 0; rule < rules.size(); ++rule) {
      ASSERT_EQ(places.Listed(rule), !rules[rule].empty());
      if (places.Listed(rule)) {
        ASSERT_EQ(places.Of(rule), PlainPlaces(rules[rule], text));
      }
    }
    for (size_t from_rule = 0; from_rule < rules.size() && !text.empty(); ++from_rule) {
      const auto cuts = RandomCuts(random, text.size());
      const std::string before = text;
      text = WithoutCuts(text, cuts);
      places.AfterCut(cuts, text, from_rule);
      for (size_t rule = from_rule; rule < rules.size(); ++rule) {
        if (!places.Listed(rule)) continue;
        ASSERT_EQ(places.Of(rule), PlainPlaces(rules[rule], text))
            << "rule " << rule << " after cuts of " << before << " into " << text;
      }
    }
  }
}

// A literal that stands nearly everywhere would take more offsets than the
// text has bytes: its rule is dropped, and looks for itself.
TEST(RulePlaces, DropTheRuleWithMostPlacesPastTheirBound) {
  const std::vector<std::vector<std::string>> rules = {{"x"}, {"a"}, {"ab"}};
  const FirstLiteralTable table = FirstLiteralTable::Of(rules);
  const std::string text = std::string(400000, 'a') + "ab";
  RulePlaces places(table, text, 0, rules.size());
  EXPECT_TRUE(places.Listed(0));
  EXPECT_FALSE(places.Listed(1));
  ASSERT_TRUE(places.Listed(2));
  EXPECT_EQ(places.Of(2), std::vector<size_t>{400000});
}

}  // namespace
}  // namespace regprune
