/*
 * Tests the reporting layer: ReportFile judges each import of a DependencyClosure against an
 * EntryIndex, Summarise counts the verdicts, and ExitStatus turns those counts into the process
 * status. Most tests build a one-object closure with Importing, report it against a
 * default-constructed EntryIndex, and read single imports back with Find. The last two tests check
 * CudartMajor and DescribeReplacement on their own.
 */
#include "check_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "replaced_argument.h"

namespace portico_check {
namespace {

using ::testing::ElementsAre;

// A closure of one object that imports names, each with a version.
DependencyClosure Importing(std::vector<ImportedSymbol> imports) {
  // The object is named "app", the same name each test passes to ReportFile.
  DependencyClosure closure;
  closure.objects.push_back({"app", std::move(imports), {}});
  return closure;
}

const ImportReport& Find(const FileReport& report, const std::string& name) {
  for (const ImportReport& import : report.imports) {
    if (import.name == name) return import;
  }
  // A missing name records a non-fatal failure and falls back to the first import, so the caller's
  // EXPECT still has a value to compare and the test goes on.
  ADD_FAILURE() << name << " not reported";
  return report.imports.front();
}

// Even with an empty-constructed EntryIndex, a _v2 name whose plain name forwards gets a hint that
// names that plain name and says cuda.h maps the call to the suffixed one.
TEST(ReportFile, ASuffixedNameThatAnswers801NamesItsBoundPlainName) {
  const EntryIndex index;
  const FileReport report = ReportFile(
      "app",
      Importing({{"cuMemAlloc_v2", ""}, {"cuCtxDestroy_v2", ""}, {"cuMemFreeHost", ""},
                 {"cudaInitDevice", ""}, {"cuCtxCreate_v2", ""}}),
      index, std::nullopt);
  EXPECT_EQ(Find(report, "cuMemAlloc_v2").hint,
            "cuMemAlloc forwards; the application calls cuMemAlloc_v2 because cuda.h maps the "
            "name");
  EXPECT_EQ(Find(report, "cuCtxDestroy_v2").hint,
            "cuCtxDestroy forwards; the application calls cuCtxDestroy_v2 because cuda.h maps "
            "the name");
  // No suffix, or bound itself: nothing to add.
  for (const char* name : {"cuMemFreeHost", "cudaInitDevice", "cuCtxCreate_v2"}) {
    EXPECT_EQ(Find(report, name).hint, "") << name;
  }
}

// Three of the four imports start with "__cuda" and count as runtime internal; cudaMalloc is not
// among them. None of them is counted as not provided, and any runtime-internal import makes the
// exit status 1.
TEST(ReportFile, NvccsNamesAreRuntimeInternalAndFailTheCheck) {
  const EntryIndex index;
  const FileReport report = ReportFile(
      "app", Importing({{"__cudaRegisterFatBinary", ""}, {"__cudaLaunchKernel", ""},
                        {"__cudaPushCallConfiguration", ""}, {"cudaMalloc", ""}}),
      index, std::nullopt);
  const Summary summary = Summarise(report);
  EXPECT_EQ(summary.runtime_internal, 3);
  EXPECT_EQ(summary.not_provided, 0);
  EXPECT_EQ(Find(report, "__cudaLaunchKernel").entry.verdict, Verdict::kRuntimeInternal);
  EXPECT_EQ(ExitStatus(summary), 1);
}

// An import of puts alone gives a complete report and status 0. Adding one unresolved library
// makes the same closure incomplete, counts it in libraries_not_found, and fails the check, even
// though no CUDA name is involved.
TEST(ReportFile, ALibraryNotFoundMakesTheReportIncompleteWithoutAnyCudaName) {
  const EntryIndex index;
  DependencyClosure closure = Importing({{"puts", ""}});
  FileReport report = ReportFile("app", closure, index, std::nullopt);
  EXPECT_TRUE(report.complete());
  EXPECT_EQ(ExitStatus(Summarise(report)), 0);
  closure.unresolved.push_back({"libgone.so", "app", {}});
  report = ReportFile("app", closure, index, std::nullopt);
  EXPECT_FALSE(report.complete());
  EXPECT_EQ(Summarise(report).libraries_not_found, 1);
  EXPECT_EQ(ExitStatus(Summarise(report)), 1);
}

// The majors come from two sources: libcudart.so.12 among the replaced libraries gives 12, and the
// libcudart.so.13 symbol version on cudaMalloc gives 13. The expectation lists them as 12, 13.
TEST(ReportFile, CudaMajorVersionsFromNeededLibrariesAndSymbolVersions) {
  const EntryIndex index;
  DependencyClosure closure = Importing({{"cudaMalloc", "libcudart.so.13"}, {"cuInit", ""}});
  closure.replaced_libraries = {"libcuda.so.1", "libcudart.so.12"};
  EXPECT_THAT(ReportFile("app", closure, index, std::nullopt).cuda_majors, ElementsAre(12, 13));
}

TEST(CudartMajor, ReadsTheMajorOfTheRuntimeLibrarysName) {
  const struct {
    const char* name;
    std::optional<int> major;
  } cases[] = {
      {"libcudart.so.12", 12},  {"libcudart.so.13.0.48", 13}, {"/opt/libcudart.so.11", 11},
      {"libcudart.so", {}},     {"libcuda.so.1", {}},         {"libcudart.so.x", {}},
      {"libcudart.so.12x", {}}, {"", {}},
  };
  // The major is the number right after "libcudart.so.", so "libcudart.so.13.0.48" gives 13 and a
  // folder in front is allowed. A missing number, a non-digit, or "12x" gives nothing.
  for (const auto& c : cases) EXPECT_EQ(CudartMajor(c.name), c.major) << c.name;
}

TEST(DescribeReplacement, EveryReplaceRowReadsByItsParameterAndValue) {
  for (const TableRow& row : CompiledTableRows()) {
    if (row.kind != TableRow::Kind::kReplace) continue;
    // A Replacement is built from the row's argument position, then its value.
    const Replacement replacement{row.argument, row.value};
    const std::optional<ReplacedArgument> argument = FindReplacedArgument(row.name, replacement);
    ASSERT_TRUE(argument) << row.name << " has no description of argument " << row.argument;
    EXPECT_NE(argument->value_name, "") << row.name;
  }
  // Argument 5 of cudaMemcpyFromSymbol with value 2 is shown by the value's name. Value 9 has no
  // name and is shown as a bare number. Stream 0 is explained as the null stream, and cudaMalloc's
  // argument 2 has no description, so it gets the generic "argument 2 = 7".
  EXPECT_EQ(DescribeReplacement("cudaMemcpyFromSymbol", {5, 2}),
            "kind = cudaMemcpyDeviceToHost (2)");
  EXPECT_EQ(DescribeReplacement("cudaMemcpyFromSymbol", {5, 9}), "kind = 9");
  EXPECT_EQ(DescribeReplacement("cudaMemcpy2DAsync", {8, 0}), "stream = 0 (the null stream)");
  EXPECT_EQ(DescribeReplacement("cudaMalloc", {2, 7}), "argument 2 = 7");
}

}  // namespace
}  // namespace portico_check
