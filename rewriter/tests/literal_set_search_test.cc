#include "literal_set_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace regprune {
namespace {

using Places = std::vector<std::pair<size_t, uint32_t>>;

struct Collect : LiteralSetSearch::Sink {
  void Found(size_t place, uint32_t literal) override { found.emplace_back(place, literal); }
  Places found;
};

// Every (place, literal) in [from, to), by place and then by literal.
Places Plainly(const std::vector<std::string>& literals, const std::string& text, size_t from,
               size_t to) {
  Places places;
  for (size_t place = from; place < std::min(to, text.size()); ++place) {
    for (uint32_t i = 0; i < literals.size(); ++i) {
      if (text.compare(place, literals[i].size(), literals[i]) == 0) places.emplace_back(place, i);
    }
  }
  return places;
}

Places Sorted(Places places) {
  std::sort(places.begin(), places.end());
  return places;
}

// Sets of every kind the buckets meet: more literals than buckets, shared
// beginnings, literals shorter than the three bytes the tables look at, one
// repeated, and bytes beyond ASCII; texts long enough for the wide steps and
// their tails, over few letters so that near misses are frequent.
const std::vector<std::vector<std::string>> kSets = {
    {"ab"},
    {"a", "b(", "abc"},
    {"abc", "abd", "abcab", "_(a", "ba_", "(((", "c", "aab", "bca", "cab", "_a_"},
    {"aa", "aa", "aaaaaaaaaaaa"},
    {"\xC3\xA9t\xC3\xA9", "\xFF", "a\xC3"},
    {"cudaMemcpy", "cudaMemset", "cudaMalloc", "__restrict__", "const", "<<<", "checkCudaErrors"},
};
const std::string kAlphabets[] = {"abc_(", "ab",
                                  "\xC3\xA9t\xFF"
                                  "a",
                                  "cudaMemcpyst_ <"};

// Calls `check(search, literals, text, random)` for random texts of each
// alphabet, up to `longest` bytes, with each set of kSets.
template <typename Check>
void ForEachText(unsigned seed, size_t longest, Check check) {
  std::mt19937 random(seed);
  for (const std::vector<std::string>& literals : kSets) {
    const LiteralSetSearch search(literals);
    for (const std::string& alphabet : kAlphabets) {
      for (int round = 0; round < 30; ++round) {
        std::string text(random() % longest, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        check(search, literals, text, random);
      }
    }
  }
}

TEST(LiteralSetSearch, FindsWhatAPlainSearchFinds) {
  ForEachText(5, 400,
              [](const LiteralSetSearch& search, const std::vector<std::string>& literals,
                 const std::string& text, std::mt19937& random) {
                const size_t from = text.empty() ? 0 : random() % (text.size() + 1);
                const size_t to = from + random() % (text.size() + 2 - from);
                for (bool wide : {true, false}) {
                  Collect collect;
                  search.FindAll(text, from, to, collect, wide);
                  // In order of place; at one place, in any order.
                  for (size_t i = 1; i < collect.found.size(); ++i) {
                    ASSERT_LE(collect.found[i - 1].first, collect.found[i].first);
                  }
                  ASSERT_EQ(Sorted(collect.found), Plainly(literals, text, from, to))
                      << "wide " << wide << " [" << from << ", " << to << ") of " << text;
                }
              });
}

TEST(LiteralSetSearch, FindsWhatStandsAcrossAJunction) {
  ForEachText(9, 60,
              [](const LiteralSetSearch& search, const std::vector<std::string>& literals,
                 const std::string& text, std::mt19937&) {
                for (size_t junction = 0; junction <= text.size(); ++junction) {
                  Places expected;
                  for (auto [place, literal] : Plainly(literals, text, 0, junction)) {
                    if (place + literals[literal].size() > junction)
                      expected.emplace_back(place, literal);
                  }
                  Collect collect;
                  search.FindAcross(text, junction, collect);
                  ASSERT_EQ(Sorted(collect.found), expected) << junction << " of " << text;
                }
              });
}

}  // namespace
}  // namespace regprune
