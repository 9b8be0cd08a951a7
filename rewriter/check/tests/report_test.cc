/*
 * Tests the two report writers, the person form and the JSON form. Each is built over a string
 * that it appends to, and each gets the same kind of calls in order: the rule file with its
 * diagnostics first, then files started, cuts, and files ended with or without an error, then
 * passed-over paths and run diagnostics, and the summary last. The whole accumulated text is then
 * compared with one exact expected string, so any change of spacing, quoting or order shows up.
 */
#include <gtest/gtest.h>

#include <string>

#include "check_report.h"

namespace regprune::check {
namespace {

const std::vector<Diagnostic> kDiagnostics = {
    {Severity::kError, {0, 0}, std::nullopt, "yaml: document contains excessive aliasing"},
    {Severity::kWarning, {3, 0}, std::nullopt, "yaml: unmarshal errors: line 3: x"},
    {Severity::kNote, {2, 13}, 1, "selecting expression `` can match the empty string"},
};

const std::vector<Diagnostic> kRunDiagnostics = {
    {Severity::kWarning, {9, 0}, 2, "rule 2 selected nothing in any of the 3 files checked"},
};

// A 100-byte cut in rule 2. Its length is the byte count, so the person form shows the first 60
// bytes followed by "... (100 bytes)".
ReportedCut LongCut(const std::string& bytes) {
  return {{462, bytes.size(), 0}, 2, 1, 1, {17, 31}, bytes};
}

TEST(PersonReport, WritesTheCompilerForm) {
  std::string out;
  PersonReport report(out);
  // The "rule file:" line comes first, and each diagnostic is then prefixed with the rule file's
  // name.
  report.RuleFile("rules.yaml", kDiagnostics);
  report.FileStarted("a.cu");
  // Its third and fourth values are 2 and 2, and the line names "removal 2". The cuts below with 1
  // and 1 name no removal. The tab in the bytes is written as \t inside the quotes.
  report.Cut({{462, 11, 0}, 1, 2, 2, {17, 31}, ", 0,\tstream"});
  const std::string long_bytes(100, 'x');
  report.Cut(LongCut(long_bytes));
  // A file that ends without an error adds no line of its own.
  report.FileEnded(std::nullopt);
  report.FileStarted("dir");
  // An error prints as "name: error: message". A newline in the message, as for b.cu, is escaped
  // as \n, so each report stays on one line.
  report.FileEnded("read file error: read dir: is a directory");
  report.FileStarted("b.cu");
  report.FileEnded("regexp: Compile(\"a\\n(\"): missing ): a\n(");
  // A name cannot forge a line nor reach the terminal.
  const std::string forged = "x\ny.cu:9:9: rule 1 cuts \"FAKE\"\nz/e\033]0;pwned\007.cu";
  // This name holds newlines, ESC and BEL. It is written quoted, with its quotes and control bytes
  // escaped, so it cannot begin a line that looks like a cut. The plain names above are written
  // bare. The 0xff byte of the cut is written as \xff.
  report.FileStarted(forged);
  report.Cut({{0, 1, 0}, 1, 1, 1, {1, 1}, "\xff"});
  // Inside the error message the name is escaped the same way but is not quoted, and its own
  // quotes are left as they are.
  report.FileEnded("read file error: open " + forged + ": permission denied");
  report.PassedOver("rules.yaml", "it is the rule file");
  report.RunDiagnostics(kRunDiagnostics);
  // Each rule summary is index, line, the selected, cut and byte counts, and the example tally.
  // Rule 1's empty tally adds no example part, while rule 2's {2, 1} adds "2 examples passed, 1
  // failed". Totals with no written count print no "written" part.
  report.Summary({{1, 7, {1, 1, 11}, {}}, {2, 9, {0, 0, 0}, {2, 1}}},
                 RunTotals{3, 1, 2, 111, 2, std::nullopt});
  EXPECT_EQ(
      out,
      "rule file: rules.yaml\n"
      "rules.yaml: error: yaml: document contains excessive aliasing\n"
      "rules.yaml:3: warning: yaml: unmarshal errors: line 3: x\n"
      "rules.yaml:2:13: note: selecting expression `` can match the empty string\n"
      "a.cu:17:31: rule 1 removal 2 cuts \", 0,\\tstream\"\n"
      "a.cu:17:31: rule 2 cuts \"" +
          std::string(60, 'x') +
          "\"... (100 bytes)\n"
          "dir: error: read file error: read dir: is a directory\n"
          "b.cu: error: regexp: Compile(\"a\\n(\"): missing ): a\\n(\n"
          "\"x\\ny.cu:9:9: rule 1 cuts \\\"FAKE\\\"\\nz/e\\033]0;pwned\\a.cu\":1:1: rule 1 cuts "
          "\"\\xff\"\n"
          "\"x\\ny.cu:9:9: rule 1 cuts \\\"FAKE\\\"\\nz/e\\033]0;pwned\\a.cu\": error: read "
          "file error: open x\\ny.cu:9:9: rule 1 cuts \"FAKE\"\\nz/e\\033]0;pwned\\a.cu: "
          "permission denied\n"
          "rules.yaml: note: passed over: it is the rule file\n"
      "rules.yaml:9: warning: rule 2 selected nothing in any of the 3 files checked\n"
          "rule 1 (line 7): 1 spans selected, 1 cuts, 11 bytes removed\n"
          "rule 2 (line 9): 0 spans selected, 0 cuts, 0 bytes removed, 2 examples passed, "
          "1 failed\n"
          "1 of 3 files would change, 2 cuts, 111 bytes removed, 2 failed\n");

  // Without files, only the rules with examples have a line; writing says
  // what was written.
  out.clear();
  // With cuts off, FileStarted and Cut write nothing. A summary without totals lists only rule 2,
  // the rule with a nonzero tally, and gives its example counts alone.
  PersonReport diff_mode(out, /*cuts=*/false);
  diff_mode.FileStarted("a.cu");
  diff_mode.Cut({{462, 11, 0}, 1, 2, 2, {17, 31}, ", 0,\tstream"});
  diff_mode.Summary({{1, 7, {}, {}}, {2, 9, {}, {0, 1}}}, std::nullopt);
  EXPECT_EQ(out, "rule 2 (line 9): 0 examples passed, 1 failed\n");
  out.clear();
  // A written count of 2 adds "2 written" just before the failed count.
  diff_mode.Summary({}, RunTotals{4, 2, 5, 50, 0, 2});
  EXPECT_EQ(out, "2 of 4 files would change, 5 cuts, 50 bytes removed, 2 written, 0 failed\n");
}

// The calls build one JSON object, and the object is compared whole.
TEST(JsonReport, WritesOneObject) {
  std::string out;
  JsonReport report(out);
  report.RuleFile("r\xff.yaml", kDiagnostics);
  report.FileStarted("a.cu");
  report.Cut({{462, 11, 0}, 1, 2, 2, {17, 31}, ", 0, stream"});
  report.Cut({{480, 1, 0}, 1, 1, 2, {18, 2}, ","});
  report.FileEnded(std::nullopt);
  report.FileStarted("dir");
  report.FileEnded("read file error: read dir: is a directory");
  report.FileStarted("\xfe.cu");
  report.Cut({{0, 2, 0}, 1, 1, 1, {1, 1}, "\xc3\xa9"});
  report.Cut({{3, 1, 0}, 1, 1, 1, {1, 3}, "\xc3"});
  report.FileEnded(std::nullopt);
  report.PassedOver("l\xfe.cu", "a symbolic link in a list");
  report.RunDiagnostics(kRunDiagnostics);
  // The sixth total, 0, is written as "written": 0. Rule 1's tally {3, 0} becomes examples_passed
  // 3 and examples_failed 0.
  report.Summary({{1, 7, {1, 2, 12}, {3, 0}}}, RunTotals{2, 1, 2, 12, 1, 0});
  EXPECT_EQ(
      out,
      "{\"rules_file\": \"r\\ufffd.yaml\", \"rules_file_base64\": \"cv8ueWFtbA==\",\n"
      " \"diagnostics\": [\n"
      "  {\"severity\": \"error\", \"line\": null, \"column\": null, \"rule\": null, "
      "\"message\": \"yaml: document contains excessive aliasing\"},\n"
      "  {\"severity\": \"warning\", \"line\": 3, \"column\": null, \"rule\": null, "
      "\"message\": \"yaml: unmarshal errors: line 3: x\"},\n"
      "  {\"severity\": \"note\", \"line\": 2, \"column\": 13, \"rule\": 1, "
      "\"message\": \"selecting expression `` can match the empty string\"}],\n"
      " \"files\": [\n"
      "  {\"path\": \"a.cu\", \"cuts\": [\n"
      "   {\"rule\": 1, \"removal\": 2, \"offset\": 462, \"length\": 11, \"line\": 17, "
      "\"column\": 31, \"text\": \", 0, stream\"},\n"
      "   {\"rule\": 1, \"removal\": 1, \"offset\": 480, \"length\": 1, \"line\": 18, "
      "\"column\": 2, \"text\": \",\"}], \"error\": null},\n"
      "  {\"path\": \"dir\", \"cuts\": [], \"error\": \"read file error: read dir: is a "
      "directory\"},\n"
      "  {\"path\": \"\\ufffd.cu\", \"path_base64\": \"/i5jdQ==\", \"cuts\": [\n"
      "   {\"rule\": 1, \"removal\": 1, \"offset\": 0, \"length\": 2, \"line\": 1, "
      "\"column\": 1, \"text\": \"\xc3\xa9\"},\n"
      "   {\"rule\": 1, \"removal\": 1, \"offset\": 3, \"length\": 1, \"line\": 1, "
      "\"column\": 3, \"text\": \"\\ufffd\", \"text_base64\": \"ww==\"}], \"error\": null}],\n"
      " \"passed_over\": [\n"
      "  {\"path\": \"l\\ufffd.cu\", \"path_base64\": \"bP4uY3U=\", "
      "\"why\": \"a symbolic link in a list\"}],\n"
      " \"run_diagnostics\": [\n"
      "  {\"severity\": \"warning\", \"line\": 9, \"column\": null, \"rule\": 2, "
      "\"message\": \"rule 2 selected nothing in any of the 3 files checked\"}],\n"
      " \"rules\": [\n"
      "  {\"index\": 1, \"line\": 7, \"selected\": 1, \"cuts\": 2, \"bytes\": 12, "
      "\"examples_passed\": 3, \"examples_failed\": 0}],\n"
      " \"total\": {\"files\": 2, \"changed\": 1, \"cuts\": 2, \"bytes\": 12, \"failed\": 1, "
      "\"written\": 0}}\n");
}

TEST(JsonReport, AnEmptyCheckIsStillOneObject) {
  std::string out;
  JsonReport report(out);
  report.RuleFile("r.yaml", {});
  // With no files and no totals, every array is still written empty and total is null, so the
  // output remains one object.
  report.Summary({}, std::nullopt);
  EXPECT_EQ(out,
            "{\"rules_file\": \"r.yaml\",\n \"diagnostics\": [],\n \"files\": [],\n"
            " \"passed_over\": [],\n \"run_diagnostics\": [],\n \"rules\": [],\n"
            " \"total\": null}\n");
}

}  // namespace
}  // namespace regprune::check
