/*
 * Pins the exact output of each escaping form: quoted bytes with their cut-off, JSON in both
 * control styles, git-style names, control escapes and padded base64. Each case compares whole
 * strings, so any change of form in one escape shows up.
 */
#include "text_escaping.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

// A string built with an explicit length keeps its NUL byte, which must appear escaped.
TEST(AppendQuotedBytes, EscapesControlAndInvalidBytesAndShortens) {
  const struct {
    std::string bytes;
    std::size_t max;
    std::string quoted;
  } cases[] = {
      {"a, b", 60, "\"a, b\""},
      {"\n\t\r\\\"", 60, "\"\\n\\t\\r\\\\\\\"\""},
      {std::string("\x01\x7f\xff\xc3", 4) + std::string(1, '\0'), 60,
       "\"\\x01\\x7f\\xff\\xc3\\x00\""},
      {"\xc3\xa9t\xc3\xa9", 60, "\"\xc3\xa9t\xc3\xa9\""},
      {"abcdef", 3, "\"abc\"..."},
      {"a\xe2\x82\xac"
       "b",
       2, "\"a\xe2\x82\xac\"..."},  // a character is never cut in two
  };
  // Each case starts from an empty string, so its output is exactly what the call appended.
  for (const auto& c : cases) {
    std::string out;
    AppendQuotedBytes(out, c.bytes, c.max);
    EXPECT_EQ(out, c.quoted);
  }
}

TEST(AppendJsonString, EscapesWhatJsonCannotHold) {
  std::string out;
  // The length is spelled out so that all eleven bytes are counted.
  const std::string bytes("q\"\\/\n\x01\x1f\x7f\xff\xc3\xa9", 11);
  AppendJsonString(out, bytes);
  EXPECT_EQ(out, "\"q\\\"\\\\/\\n\\u0001\\u001f\\u007f\\ufffd\xc3\xa9\"");

  // The numbered form differs only in the line controls.
  out.clear();
  // Only newline, tab and carriage return change between the two styles; the quote and backslash
  // keep their names.
  AppendJsonString(out, bytes + "\t\r", JsonControls::kNumbered);
  EXPECT_EQ(out,
            "\"q\\\"\\\\/\\u000a\\u0001\\u001f\\u007f\\ufffd\xc3\xa9\\u0009\\u000d\"");
}

// A name that is plain is returned unquoted; any byte needing an escape quotes the whole name.
TEST(GitQuotedName, QuotesOnlyWhatCouldDeceiveAndReadsBackExactly) {
  const struct {
    std::string name;
    std::string quoted;
  } cases[] = {
      {"src/a.cu", "src/a.cu"},
      {"d\xc3\xa9j\xc3\xa0 vu.cu", "d\xc3\xa9j\xc3\xa0 vu.cu"},  // valid UTF-8 and spaces stay
      {"e\033]0;pwned\007.cu", "\"e\\033]0;pwned\\a.cu\""},
      {"x\ny.cu:9:9: rule 1 cuts \"FAKE\"\nz", "\"x\\ny.cu:9:9: rule 1 cuts \\\"FAKE\\\"\\nz\""},
      {"a\\b", "\"a\\\\b\""},
      {"\xff\xc3.cu", "\"\\377\\303.cu\""},
      {"\x7f\xc2\x9b\b\t\v\f\r", "\"\\177\\302\\233\\b\\t\\v\\f\\r\""},  // C1 too
  };
  for (const auto& c : cases) EXPECT_EQ(GitQuotedName(c.name), c.quoted) << c.name;

  // Within a line of text, quotes and backslashes stay as they are.
  std::string out;
  // With quote_and_backslash false, the backslash is copied as it is, and the control byte after
  // it still gets its octal escape.
  AppendCEscapes(out, "open \"x\ny\\\033\": no", /*quote_and_backslash=*/false);
  EXPECT_EQ(out, "open \"x\\ny\\\\033\": no");
}

// Only bytes below 0x20, 0x7F and the backslash change here.
TEST(AppendControlEscapes, EscapesControlBytesAndBackslashOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"lib/a b.so", "lib/a b.so"},
      {"red\x1b[31m\a\n", "red\\x1b[31m\\x07\\x0a"},
      {std::string("a\0\x7f\\", 4), "a\\x00\\x7f\\\\"},
      // Bytes beyond ASCII, valid UTF-8 or not, C1 controls too, as they are.
      {"\xc3\xa9\xff\xc2\x9b\"", "\xc3\xa9\xff\xc2\x9b\""},
  };
  for (const auto& [bytes, escaped] : cases) {
    std::string out;
    AppendControlEscapes(out, bytes);
    EXPECT_EQ(out, escaped) << bytes;
  }
}

// The cases cover one, two and three bytes left in the last group, and bytes above 0x7F.
TEST(AppendBase64, PadsTheLastGroup) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="}};
  for (const auto& [bytes, encoded] : cases) {
    std::string out;
    AppendBase64(out, std::string_view(bytes.data(), bytes.size()));
    EXPECT_EQ(out, encoded);
  }
}

}  // namespace
}  // namespace common
