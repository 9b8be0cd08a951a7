/*
 * Tests LiteralSearch, which finds the first offset at or after `from` where a literal stands in a
 * text, either byte for byte or ignoring ASCII case, and returns npos when there is none. A table
 * of named cases covers the edges: the literal at the start or very end, `from` at or past the
 * end, a literal longer than the text, case folding that touches only ASCII letters, repeated and
 * NUL bytes. Two randomized tests then compare Find and FindAny, offset by offset, with
 * std::string::find on texts built from a few letters, so that near misses are common.
 */
#include "literal_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace regprune {
namespace {

// The no-match result Find and FindAny are expected to give, the same value std::string::find
// returns.
constexpr size_t npos = std::string_view::npos;

// One row of the table: search `literal` in `text` from `from` with `letter_case`, expecting
// `expected`, an offset into the whole text rather than one counted from `from`
// (FromPastAnEarlierOne starts at 1 and expects 43).
struct FindCase {
  const char* name;
  std::string literal;
  LiteralSearch::Case letter_case;
  std::string text;
  size_t from;
  size_t expected;
};

// gtest prints a failing parameter through PrintTo; printing only the name keeps the message
// short.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class LiteralSearchCases : public ::testing::TestWithParam<FindCase> {};

TEST_P(LiteralSearchCases, FindsTheFirstPlaceAtOrAfterFrom) {
  const FindCase& c = GetParam();
  EXPECT_EQ(LiteralSearch(c.literal, c.letter_case).Find(c.text, c.from), c.expected);
}

// Padding with no byte of any literal in the table, so a literal placed after it is found at 40 or
// later, as in AtTheVeryEnd.
const std::string kLong(40, '.');

// Traces for the trickier rows: in CaseBitAloneIsNoLetter the text after the padding is "A` a@",
// and "A`" at 40 must not count even though each byte differs from "a@" only in the case bit, so
// the answer is 43; in BytesBeyondAscii the candidate at 40 differs from the literal in a
// non-ASCII byte that is never folded, and the one at 46 matches because its "T" folds. The last
// argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    LiteralSearch, LiteralSearchCases,
    ::testing::Values(
        FindCase{"AtTheStart", "abc", LiteralSearch::kExact, "abc" + kLong, 0, 0},
        FindCase{"AtTheVeryEnd", "abc", LiteralSearch::kExact, kLong + "abc", 0, 40},
        FindCase{"FromPastAnEarlierOne", "abc", LiteralSearch::kExact, "abc" + kLong + "abc", 1, 43},
        FindCase{"FromItsOwnPlace", "abc", LiteralSearch::kExact, kLong + "abc", 40, 40},
        FindCase{"FromTheEnd", "abc", LiteralSearch::kExact, kLong + "abc", 43, npos},
        FindCase{"FromBeyondTheEnd", "abc", LiteralSearch::kExact, "abc", 9, npos},
        FindCase{"LongerThanTheText", "abcd", LiteralSearch::kExact, "abc", 0, npos},
        FindCase{"OneByte", "#", LiteralSearch::kExact, kLong + "#", 0, 40},
        FindCase{"ExactCaseOnly", "abc", LiteralSearch::kExact, kLong + "ABC abc", 0, 44},
        FindCase{"EitherCase", "abc", LiteralSearch::kIgnoreAsciiCase, kLong + "aBC", 0, 40},
        // '@' and '`' differ from 'A' and 'a' only in the case bit.
        FindCase{"CaseBitAloneIsNoLetter", "a@", LiteralSearch::kIgnoreAsciiCase, kLong + "A` a@", 0, 43},
        FindCase{"BytesBeyondAscii", "\xC3\xA9t\xC3\xA9", LiteralSearch::kIgnoreAsciiCase,
                 kLong + "\xC3\x89t\xC3\xA9 \xC3\xA9T\xC3\xA9", 0, 46},
        FindCase{"RepeatedBytes", "____", LiteralSearch::kExact, kLong + "_ __ ___ ____", 0, 49},
        FindCase{"NulBytes", std::string("a\0b", 3), LiteralSearch::kExact,
                 kLong + std::string("ab a\0b", 6), 0, 43}),
    [](const auto& info) { return std::string(info.param.name); });

// Every start, in texts long enough for the wide comparisons and their
// tails, against the plain search: a few letters make near misses frequent.
TEST(LiteralSearch, AgreesWithAPlainSearchEverywhere) {
  // A fixed seed makes a failing text reproducible.
  std::mt19937 random(3);
  // Upper and lower letters of the same kind make many near misses for both the exact and the
  // case-blind search.
  const std::string alphabet = "aAbB_(";
  for (std::string literal : {"a", "ab", "aB_", "_(a", "abba_", "a_b(A_b(a", "bbbbbbbbbbbbbbbbbb"}) {
    for (int round = 0; round < 20; ++round) {
      // Text lengths run from 0 to 299 bytes.
      std::string text(random() % 300, ' ');
      for (char& c : text) c = alphabet[random() % alphabet.size()];
      std::string lower_text = text;
      for (char& c : lower_text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string lower_literal = literal;
      for (char& c : lower_literal) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const LiteralSearch exact(literal, LiteralSearch::kExact);
      // Over ASCII, ignoring case is the same as lowering both sides, so the case-blind search,
      // given the lowered literal, must agree with a plain find in the lowered text.
      const LiteralSearch any_case(lower_literal, LiteralSearch::kIgnoreAsciiCase);
      // `from` runs one past the end, so starting beyond the text must also give npos, as
      // std::string::find does.
      for (size_t from = 0; from <= text.size() + 1; ++from) {
        ASSERT_EQ(exact.Find(text, from), text.find(literal, from)) << literal << " in " << text;
        ASSERT_EQ(any_case.Find(text, from), lower_text.find(lower_literal, from))
            << literal << " in " << text;
      }
    }
  }
}

// Several literals looked for at once give the first place any of them
// stands, in texts long enough for the wide compares and their tail.
TEST(LiteralSearch, FindAnyAgreesWithTheFirstOfEach) {
  // A different seed from the test above, so the texts differ.
  std::mt19937 random(11);
  const std::string alphabet = "abcab_()";
  const std::vector<std::vector<std::string>> sets = {
      {"ab", "ba"}, {"abc", "cab", "b_("}, {"a(", "aab", "ca", "_)", "bb"}, {"abcabcab", "ca"},
      {"a(", "aab", "ca", "_)", "bb", "(c", "cc_"}};
  // The sets include literals that overlap or share beginnings, so at a given offset more than one
  // literal can start.
  for (const auto& literals : sets) {
    std::vector<LiteralSearch> searches;
    for (const std::string& literal : literals) searches.emplace_back(literal, LiteralSearch::kExact);
    for (int round = 0; round < 40; ++round) {
      std::string text(random() % 200, ' ');
      for (char& c : text) c = alphabet[random() % alphabet.size()];
      for (size_t from = 0; from <= text.size() + 1; ++from) {
        size_t expected = std::string::npos;
        // npos is the largest size_t, so the minimum over each literal's find is the earliest
        // place any of them stands, and npos only when none does.
        for (const std::string& literal : literals) expected = std::min(expected, text.find(literal, from));
        // FindAny reports only that earliest offset, not which literal stands there.
        ASSERT_EQ(LiteralSearch::FindAny(searches, text, from), expected) << text << " from " << from;
      }
    }
  }
}

}  // namespace
}  // namespace regprune
