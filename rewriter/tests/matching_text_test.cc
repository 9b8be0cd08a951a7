#include "matching_text.h"

#include <gtest/gtest.h>

#include <string>

#include "utf8.h"

namespace regprune {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

TEST(MatchingText, ValidTextIsSearchedAsItIs) {
  const std::string text = "a\xC3\xA9" "b";
  MatchingText matching(text);
  EXPECT_EQ(matching.subject().data(), text.data());
  for (size_t offset = 0; offset <= text.size(); ++offset) {
    EXPECT_EQ(matching.ToOriginal(offset), offset);
  }
}

TEST(MatchingText, MapsOffsetsAtInsideAndAfterReplacedBytes) {
  // "a", invalid 0xFF, "b": the subject is "a" U+FFFD "b".
  MatchingText matching("a\xFF" "b");
  EXPECT_EQ(matching.subject(), "a\xEF\xBF\xBD" "b");
  const size_t expected[] = {0, 1, 2, 2, 2, 3};  // subject offsets 0 to 5
  for (size_t offset = 0; offset < std::size(expected); ++offset) {
    EXPECT_EQ(matching.ToOriginal(offset), expected[offset]) << offset;
  }
}

// Offsets far into a long text with invalid bytes of every kind, checked
// against a plain walk through the text.
TEST(MatchingText, MapsEveryOffsetOfALongText) {
  std::string text;
  for (int i = 0; i < 400; ++i) {
    text += i % 7 == 0 ? "\xFF\xFE" : i % 5 == 0 ? "\xE2\x82" : i % 3 == 0 ? "\xC3\xA9" : "abc";
  }
  MatchingText matching(text);
  std::string subject;
  std::vector<size_t> original_of;  // for each subject offset
  for (size_t pos = 0; pos < text.size();) {
    size_t n = common::Utf8CharLength(text, pos);
    bool invalid = n == 1 && static_cast<unsigned char>(text[pos]) >= 0x80;
    if (invalid) {
      subject += kReplacement;
      original_of.insert(original_of.end(), {pos, pos + 1, pos + 1});
    } else {
      subject += text.substr(pos, n);
      for (size_t i = 0; i < n; ++i) original_of.push_back(pos + i);
    }
    pos += n;
  }
  original_of.push_back(text.size());
  ASSERT_EQ(matching.subject(), subject);
  for (size_t offset = 0; offset <= subject.size(); ++offset) {
    ASSERT_EQ(matching.ToOriginal(offset), original_of[offset]) << offset;
  }

  // Assigning another text reuses the object.
  matching.Assign("ok", true);
  EXPECT_EQ(matching.subject(), "ok");
  EXPECT_EQ(matching.ToOriginal(2), 2u);
}

}  // namespace
}  // namespace regprune

namespace regprune {
namespace {

// A U+FFFD of the text's own must not be taken for a replaced byte.
// Both when the text holds many (a bitmap marks its invalid bytes) and few
// (they are listed).
TEST(MatchingText, TellsTheTextsOwnReplacementCharacterFromReplacedBytes) {
  std::string many, few;
  for (int i = 0; i < 300; ++i) many += i % 2 ? "\xEF\xBF\xBD" "a" : "\xFF" "b";
  for (int i = 0; i < 3000; ++i) few += i % 1000 == 7 ? "\xEF\xBF\xBD" : i % 3 ? "ab" : "\xFF";
  for (const std::string& text : {many, few}) {
    MatchingText matching(text);
    size_t subject = 0;
    for (size_t pos = 0; pos < text.size(); ++pos) {
      ASSERT_EQ(matching.ToOriginal(subject), pos) << pos;
      bool invalid = static_cast<unsigned char>(text[pos]) == 0xFF;
      subject += invalid ? 3 : 1;
    }
    EXPECT_EQ(matching.ToOriginal(subject), text.size());
  }
}

}  // namespace
}  // namespace regprune
