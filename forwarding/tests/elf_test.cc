// The ELF properties of libportico.so, read back with readelf.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_entry_table.h"
#include "testing/run_program.h"

namespace {

// Passes -W so readelf does not cut long lines short, and joins standard output with standard
// error so the callers' regexes and any failure message see both. A non-zero status is only a
// failed expectation, so the test goes on with whatever text came back.
std::string Readelf(const std::string& option) {
  const auto run = common::testing::RunProgram({"readelf", "-W", option, PORTICO_LIBRARY});
  const std::string out = run.out + run.err;
  EXPECT_EQ(run.status, 0) << "readelf -W " << option << "\n" << out;
  return out;
}

// The values of the dynamic-section entries of one tag, in order.
std::vector<std::string> DynamicEntries(const std::string& dynamic, const std::string& tag) {
  std::vector<std::string> values;
  // The tag is pasted into the regex unescaped, so it must hold no regex metacharacters. The
  // closing parenthesis keeps "FLAGS" from also matching "(FLAGS_1)". On a line like "(NEEDED)
  // Shared library: [libc.so.6]", the group captures "Shared library: [libc.so.6]".
  const std::regex line("\\(" + tag + "\\)\\s+(.*)");
  std::istringstream in(dynamic);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_search(l, m, line)) values.push_back(m[1]);
  }
  return values;
}

TEST(PorticoElf, NamesItselfAndNeedsTheRuntimeThenTheCLibrary) {
  const std::string dynamic = Readelf("-d");
  EXPECT_EQ(DynamicEntries(dynamic, "SONAME"),
            std::vector<std::string>{"Library soname: [libportico.so]"});
  // Comparing whole vectors checks that libhalyard.so comes before libc.so.6 and that no other
  // NEEDED entry exists.
  EXPECT_EQ(
      DynamicEntries(dynamic, "NEEDED"),
      (std::vector<std::string>{"Shared library: [libhalyard.so]", "Shared library: [libc.so.6]"}));
}

TEST(PorticoElf, RecordsNoSearchPathBindsLazilyAndHasNoTextRelocations) {
  const std::string dynamic = Readelf("-d");
  // Any of these tags being present at all would mean a recorded search path, text relocations or
  // immediate binding.
  for (const char* tag : {"RPATH", "RUNPATH", "TEXTREL", "BIND_NOW"})
    EXPECT_TRUE(DynamicEntries(dynamic, tag).empty()) << tag;
  for (const std::string& flags : DynamicEntries(dynamic, "FLAGS"))
    EXPECT_EQ(flags.find("TEXTREL"), std::string::npos) << flags;
  for (const std::string& flags : DynamicEntries(dynamic, "FLAGS_1"))
    EXPECT_EQ(flags.find("NOW"), std::string::npos) << flags;
}

TEST(PorticoElf, StackIsNotExecutable) {
  // On a -W program-header line, GNU_STACK is followed by five numeric fields and then the flags.
  // Requiring "RW" followed by whitespace rejects "RWE".
  const std::regex stack("GNU_STACK(\\s+\\S+){5}\\s+RW\\s");
  EXPECT_TRUE(std::regex_search(Readelf("-l"), stack));
}

TEST(PorticoElf, ExportsExactlyTheTableNamesAsUnversionedDefaultFunctions) {
  std::set<std::string> want;
  for (const Entry& e : AllEntries()) want.insert(e.name);
  // Without this count, a shrunken or empty table would still let the set comparison below pass.
  ASSERT_EQ(want.size(), 721u);

  // Num: Value Size Type Bind Vis Ndx Name
  const std::regex symbol(
      "^\\s*\\d+:\\s+\\S+\\s+\\d+\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)");
  std::set<std::string> defined;
  std::istringstream in(Readelf("--dyn-syms"));
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    // Lines that are not symbol rows fail the match, and UND rows are imports, so neither is
    // checked. The groups are m[1] Type, m[2] Bind, m[3] Vis, m[4] Ndx and m[5] Name.
    if (!std::regex_search(l, m, symbol) || m[4] == "UND") continue;
    const std::string name = m[5];
    EXPECT_EQ(m[1], "FUNC") << name;
    EXPECT_EQ(m[2], "GLOBAL") << name;
    EXPECT_EQ(m[3], "DEFAULT") << name;
    // readelf appends "@" or "@@" and a version to a versioned symbol's name.
    EXPECT_EQ(name.find('@'), std::string::npos) << name;
    defined.insert(name);
  }
  // Set equality fails both for a table name that is not exported and for an export that is not in
  // the table.
  EXPECT_EQ(defined, want);
  // A library that defines no symbol versions gets no "Version definition" section in readelf -V.
  EXPECT_EQ(Readelf("-V").find("Version definition"), std::string::npos);
}

}  // namespace
