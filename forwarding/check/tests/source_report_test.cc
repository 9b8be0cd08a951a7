#include "source_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "api_name_mapping.h"
#include "exit_status.h"

namespace portico::check {
namespace {

TEST(HeaderMappings, AreSortedAndFoundByTheirWrittenName) {
  const std::span<const HeaderMapping> rows = HeaderMappings();
  EXPECT_TRUE(std::ranges::is_sorted(rows, {}, &HeaderMapping::written));
  EXPECT_EQ(std::ranges::adjacent_find(rows, {}, &HeaderMapping::written), rows.end());
  for (const HeaderMapping& row : rows) {
    ASSERT_EQ(FindHeaderMapping(row.written), &row) << row.written;
    EXPECT_FALSE(row.cuda13.empty()) << row.written;
  }
  EXPECT_EQ(FindHeaderMapping("cuMemAllo"), nullptr);
  EXPECT_EQ(FindHeaderMapping("cuMemAlloc_v2"), nullptr);
}

TEST(OwnNames, AreTheDefinedNamesNoTableHas) {
  const EntryIndex index;
  SourceScan scan;
  // A shim of a bound name, a name cuda.h maps, a declaration of a name CUDA
  // has and libportico.so does not, and two of the program's own.
  scan.definitions = {{"cudaMalloc", {1, 1}},
                      {"cuMemAlloc", {2, 1}},
                      {"cudaGraphicsGLRegisterBuffer", {2, 9}},
                      {"cudaCheck", {3, 1}},
                      {"cudaProcess", {4, 1}}};
  scan.calls = {{"cudaMalloc", {5, 1}}, {"cudaCheck", {6, 1}}, {"cudaCheck", {7, 1}}};
  const std::vector<SourceScan> scans = {scan};
  const std::set<std::string> own = OwnNames(scans, index);
  EXPECT_EQ(own, (std::set<std::string>{"cudaCheck", "cudaProcess"}));

  const SourceFileReport report = ReportSource("a.cu", scan, index, std::nullopt, own);
  ASSERT_EQ(report.calls.size(), 1u);
  EXPECT_EQ(report.calls[0].entry.verdict, Verdict::kForward);
  EXPECT_EQ(report.own_calls, (std::map<std::string, int>{{"cudaCheck", 2}}));
  // The program's own names fail nothing.
  EXPECT_EQ(SourceExitStatus(SummariseSources(std::vector{report})), kExitServed);
}

}  // namespace
}  // namespace portico::check
