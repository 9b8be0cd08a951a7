#include "text_escaping.h"

#include <gtest/gtest.h>

#include <string>

namespace regprune_portico {
namespace {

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
  for (const auto& c : cases) {
    std::string out;
    AppendQuotedBytes(out, c.bytes, c.max);
    EXPECT_EQ(out, c.quoted);
  }
}

TEST(AppendJsonString, EscapesWhatJsonCannotHold) {
  std::string out;
  const std::string bytes("q\"\\/\n\x01\x1f\x7f\xff\xc3\xa9", 11);
  AppendJsonString(out, bytes);
  EXPECT_EQ(out, "\"q\\\"\\\\/\\n\\u0001\\u001f\\u007f\\ufffd\xc3\xa9\"");

  // The numbered form differs only in the line controls.
  out.clear();
  AppendJsonString(out, bytes + "\t\r", JsonControls::kNumbered);
  EXPECT_EQ(out,
            "\"q\\\"\\\\/\\u000a\\u0001\\u001f\\u007f\\ufffd\xc3\xa9\\u0009\\u000d\"");
}

}  // namespace
}  // namespace regprune_portico
