// The help text and the man page name the same options, each spelt the same
// way with its value ("-j, --jobs=N"), so that neither falls behind when an
// option is added or renamed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "check_options.h"
#include "testing/scratch_directory.h"

namespace regprune::check {
namespace {

// The options of the help text: each line of its option list starts, within
// the first few columns, with a dash; the description stands two spaces on.
std::vector<std::string> HelpOptions(const std::string& help) {
  std::vector<std::string> options;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || start == 0 || start > 6 || line[start] != '-') continue;
    const std::size_t gap = line.find("  ", start);
    options.push_back(line.substr(start, gap == std::string::npos ? gap : gap - start));
  }
  std::ranges::sort(options);
  return options;
}

// A man page's macro line as it is set: the arguments joined (".BR" and
// ".BI" alternate fonts with no space between), quotes and font changes
// dropped, "\-" a dash.
std::string SetText(const std::string& macro_line) {
  std::string text;
  bool quoted = false;
  for (std::size_t i = macro_line.find(' '); i != std::string::npos && i < macro_line.size(); ++i) {
    const char c = macro_line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      continue;
    } else if (c == '\\' && i + 1 < macro_line.size() && macro_line[i + 1] == 'f') {
      i += 2;  // \fI, \fR, \fB
    } else if (c == '\\' && i + 1 < macro_line.size() && macro_line[i + 1] == '-') {
      text += '-';
      ++i;
    } else {
      text += c;
    }
  }
  return text;
}

// The tags of the entries (".TP" and the line after it) of the OPTIONS section.
std::vector<std::string> ManPageOptions(const std::string& man) {
  std::vector<std::string> options;
  std::istringstream lines(man);
  bool in_options = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".SH")) in_options = line == ".SH OPTIONS";
    if (in_options && line == ".TP" && std::getline(lines, line)) options.push_back(SetText(line));
  }
  std::ranges::sort(options);
  return options;
}

TEST(HelpAndManPage, SetTextReadsTheTagForms) {
  EXPECT_EQ(SetText(".B \\-\\-json"), "--json");
  EXPECT_EQ(SetText(".BR \\-\\-color [ =\\fIWHEN\\fR ]"), "--color[=WHEN]");
  EXPECT_EQ(SetText(".BI \\-\\-suffixes= LIST"), "--suffixes=LIST");
  EXPECT_EQ(SetText(".BR \\-j \", \" \\-\\-jobs=\\fIN\\fR"), "-j, --jobs=N");
}

TEST(HelpAndManPage, NameTheSameOptions) {
  const std::vector<std::string> help = HelpOptions(CheckHelp());
  const std::vector<std::string> man =
      ManPageOptions(common::testing::ReadFileBytes(REGPRUNE_CHECK_MAN_PAGE));
  std::vector<std::string> only_in_help, only_in_man;
  std::ranges::set_difference(help, man, std::back_inserter(only_in_help));
  std::ranges::set_difference(man, help, std::back_inserter(only_in_man));
  EXPECT_EQ(only_in_help, std::vector<std::string>{});
  EXPECT_EQ(only_in_man, std::vector<std::string>{});
  // Both readings found the list, so the comparison is not won by two empty ones.
  EXPECT_GE(help.size(), 10u);
  EXPECT_NE(std::ranges::find(help, "-j, --jobs=N"), help.end());
}

}  // namespace
}  // namespace regprune::check
