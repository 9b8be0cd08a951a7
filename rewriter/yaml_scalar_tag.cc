/*
 * Resolves the text of a plain scalar to a YAML 1.1-style type tag, and abbreviates core tags.
 * ResolvePlainScalarTag tries null, bool, int, float and timestamp in that order, and the first
 * form that accepts the whole text decides; anything else is "!!str". Each form is a small
 * hand-written scanner over the string_view rather than a regular expression. Scanners that take a
 * position move it forward only as they consume input.
 */
#include "yaml_scalar_tag.h"

#include <array>
#include <cstddef>

namespace regprune {
namespace {

// Prefix of the core schema tags that ShortTag replaces with "!!".
constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOctal(char c) { return c >= '0' && c <= '7'; }
bool IsBinary(char c) { return c == '0' || c == '1'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// True when every byte of `s` satisfies `pred` or is "_", and there is at
// least one byte.
template <typename Pred>
bool AllOrUnderscore(std::string_view s, Pred pred) {
  // An empty body fails, so a sign alone is not a number.
  if (s.empty()) return false;
  for (char c : s) {
    if (c != '_' && !pred(c)) return false;
  }
  return true;
}

std::string_view WithoutSign(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  return s;
}

// Exact spellings only: "Off" is a bool, but "oN" and "oFF" are strings.
bool IsBool(std::string_view s) {
  static constexpr std::array<std::string_view, 22> kWords = {
      "y",    "Y",    "yes",   "Yes",   "YES",   "n",  "N",  "no", "No",  "NO",  "true",
      "True", "TRUE", "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF"};
  for (std::string_view word : kWords) {
    if (s == word) return true;
  }
  return false;
}

// [-+]? then 0b[01_]+ | 0x[0-9a-fA-F_]+ | 0[0-7_]+ | 0 | [1-9][0-9_]*
bool IsInt(std::string_view s) {
  s = WithoutSign(s);
  if (s.empty()) return false;
  if (s == "0") return true;
  // Once "0b" is seen, the rest must be binary with no fallback: "0b102" fails on the '2' and
  // resolves to a string.
  if (s.size() > 2 && s[0] == '0' && s[1] == 'b') return AllOrUnderscore(s.substr(2), IsBinary);
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x') return AllOrUnderscore(s.substr(2), IsHex);
  // A leading zero means octal: "017" is an int, "019" fails on the '9'.
  if (s[0] == '0') return AllOrUnderscore(s.substr(1), IsOctal);
  // Zero-led texts were handled above, so this is a decimal starting with 1 to 9; underscores may
  // follow, as in "+1_000".
  return IsDigit(s[0]) && AllOrUnderscore(s, IsDigit);
}

// [-+]? (digits ("." digits?)? | "." digits) ([eE] [-+]? [0-9]+)?, with "_"
// allowed after the first digit, and at least a "." or an exponent; or one of
// the infinities and not-a-numbers.
bool IsFloat(std::string_view s) {
  static constexpr std::array<std::string_view, 6> kSpecial = {".inf", ".Inf", ".INF",
                                                               ".nan", ".NaN", ".NAN"};
  for (std::string_view word : kSpecial) {
    if (s == word) return true;
    // Only the infinities take a sign, which is why "-.inf" is a float and "-.nan" a string.
    if (word[1] == 'i' || word[1] == 'I') {
      if (s.size() == word.size() + 1 && (s[0] == '-' || s[0] == '+') && s.substr(1) == word) {
        return true;
      }
    }
  }
  s = WithoutSign(s);
  std::size_t i = 0;
  std::size_t integer_digits = 0;
  if (i < s.size() && IsDigit(s[i])) {
    // Underscores are skipped but only digits are counted, since the rules below need at least one
    // real digit.
    for (; i < s.size() && (IsDigit(s[i]) || s[i] == '_'); ++i) integer_digits += IsDigit(s[i]);
  }
  bool has_point = false;
  std::size_t fraction_digits = 0;
  if (i < s.size() && s[i] == '.') {
    has_point = true;
    ++i;
    // A point with no integer digits needs a digit right after it: "-.5" passes, while "." and
    // "-." fail; "1." passes.
    if (integer_digits == 0 && (i == s.size() || !IsDigit(s[i]))) return false;
    for (; i < s.size() && (IsDigit(s[i]) || s[i] == '_'); ++i) fraction_digits += IsDigit(s[i]);
  }
  if (integer_digits == 0 && fraction_digits == 0) return false;
  bool has_exponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    has_exponent = true;
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t exponent_digits = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) ++exponent_digits;
    // An exponent marker needs digits after it, so "1e" resolves to a string.
    if (exponent_digits == 0) return false;
  }
  // The whole text must be consumed, and there must be a point or an exponent: "42" stays an int,
  // "1.2.3" stops at the second point and fails, and "1e5" passes.
  return i == s.size() && (has_point || has_exponent);
}

// Reads between `min` and `max` digits at `i`.
bool Digits(std::string_view s, std::size_t& i, std::size_t min, std::size_t max) {
  std::size_t n = 0;
  while (i < s.size() && n < max && IsDigit(s[i])) {
    ++i;
    ++n;
  }
  return n >= min;
}

// Consumes `c` only when it is next; on a mismatch `i` stays put.
bool Char(std::string_view s, std::size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

// YYYY-MM-DD, or
// YYYY-M[M]-D[D] ([Tt] | [ \t]+) H[H]:MM:SS (.fraction)? ([ \t]* (Z | [-+]H[H](:MM)?))?
bool IsTimestamp(std::string_view s) {
  std::size_t i = 0;
  if (!Digits(s, i, 4, 4) || !Char(s, i, '-')) return false;
  std::size_t month_start = i;
  if (!Digits(s, i, 1, 2)) return false;
  std::size_t month_digits = i - month_start;
  if (!Char(s, i, '-')) return false;
  std::size_t day_start = i;
  if (!Digits(s, i, 1, 2)) return false;
  // A date alone needs two-digit month and day: "2001-01-01" is a timestamp, but "2001-1-1" is a
  // string.
  if (i == s.size()) return month_digits == 2 && i - day_start == 2;
  // The date and time are joined either by one 'T' or 't', or by one or more spaces or tabs.
  if (s[i] == 'T' || s[i] == 't') {
    ++i;
  } else {
    if (s[i] != ' ' && s[i] != '\t') return false;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  // Seconds are required: "2001-12-14 21:59" fails at the second ':'.
  if (!Digits(s, i, 1, 2) || !Char(s, i, ':') || !Digits(s, i, 2, 2) || !Char(s, i, ':') ||
      !Digits(s, i, 2, 2)) {
    return false;
  }
  // The fraction may have any number of digits, including none after the point.
  if (Char(s, i, '.')) Digits(s, i, 0, s.size());
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i == s.size()) return true;
  // 'Z' must be the last character.
  if (Char(s, i, 'Z')) return i == s.size();
  if (s[i] != '-' && s[i] != '+') return false;
  ++i;
  if (!Digits(s, i, 1, 2)) return false;
  // The offset hour has one or two digits, and the ":MM" after it is optional but needs two digits
  // if present.
  if (Char(s, i, ':') && !Digits(s, i, 2, 2)) return false;
  return i == s.size();
}

}  // namespace

// Only these exact spellings count; "nULL" is a string.
bool IsNullText(std::string_view text) {
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

// Each form is tried in turn and the first that accepts the text decides.
std::string_view ResolvePlainScalarTag(std::string_view text) {
  if (IsNullText(text)) return "!!null";
  if (IsBool(text)) return "!!bool";
  if (IsInt(text)) return "!!int";
  if (IsFloat(text)) return "!!float";
  if (IsTimestamp(text)) return "!!timestamp";
  return "!!str";
}

// "tag:yaml.org,2002:int" becomes "!!int"; local tags such as "!foo" and tags in other namespaces
// are returned unchanged.
std::string ShortTag(std::string_view tag) {
  if (tag.starts_with(kCoreTagPrefix)) {
    return "!!" + std::string(tag.substr(kCoreTagPrefix.size()));
  }
  return std::string(tag);
}

}  // namespace regprune
