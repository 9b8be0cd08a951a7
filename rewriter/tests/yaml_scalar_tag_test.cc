/*
 * Checks the type tags that plain scalar text resolves to, and the shortening of core tags. The
 * cases sit at the edges of each form: casing, signs, digits that do not fit the base, and partial
 * timestamps.
 */
#include "yaml_scalar_tag.h"

#include <gtest/gtest.h>

#include <string_view>

namespace regprune {
namespace {

struct TagCase {
  std::string_view text;
  std::string_view tag;
};

// "nULL" and "oN" are strings because only the listed spellings count; "019" fails as octal;
// "-.nan" is a string because only the infinities take a sign.
TEST(YamlScalarTag, PlainScalarsResolveByYaml11Forms) {
  const TagCase cases[] = {
      {"", "!!null"},
      {"~", "!!null"},
      {"null", "!!null"},
      {"NULL", "!!null"},
      {"nULL", "!!str"},
      {"y", "!!bool"},
      {"NO", "!!bool"},
      {"Off", "!!bool"},
      {"oN", "!!str"},
      {"0", "!!int"},
      {"-42", "!!int"},
      {"+1_000", "!!int"},
      {"0b1010", "!!int"},
      {"0b102", "!!str"},
      {"0x1F_ff", "!!int"},
      {"0xG", "!!str"},
      {"017", "!!int"},
      {"019", "!!str"},
      {"1.5", "!!float"},
      {"-.5", "!!float"},
      {"1.", "!!float"},
      {"1e5", "!!float"},
      {"6.02E+23", "!!float"},
      {"1e", "!!str"},
      {".", "!!str"},
      {"-.inf", "!!float"},
      {".NaN", "!!float"},
      {"-.nan", "!!str"},
      {"1.2.3", "!!str"},
      {"2001-01-01", "!!timestamp"},
      {"2001-1-1", "!!str"},
      {"2001-12-14t21:59:43.10-05:00", "!!timestamp"},
      {"2001-12-14 21:59:43.10 Z", "!!timestamp"},
      {"2001-12-14 21:59", "!!str"},
      {"f\\(", "!!str"},
      {"42abc", "!!str"},
  };
  for (const TagCase& c : cases) {
    EXPECT_EQ(ResolvePlainScalarTag(c.text), c.tag) << "text: " << c.text;
  }
}

// Only the "tag:yaml.org,2002:" prefix becomes "!!"; other tags come back unchanged.
TEST(YamlScalarTag, CoreTagsAreShortened) {
  EXPECT_EQ(ShortTag("tag:yaml.org,2002:int"), "!!int");
  EXPECT_EQ(ShortTag("!foo"), "!foo");
  EXPECT_EQ(ShortTag("tag:example.com,2000:x"), "tag:example.com,2000:x");
}

}  // namespace
}  // namespace regprune
