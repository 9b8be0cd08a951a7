/*
 * Tests ReportFile, which turns a DependencyClosure and an EntryIndex into a FileReport. The
 * closure holds the objects reached with their versioned imports, the libraries not found and the
 * replaced libraries. Summarise reduces the report to counts, and ExitStatus turns those into the
 * exit status. The cases cover hints for suffixed driver names, nvcc's runtime-internal names,
 * unresolved libraries, how the CUDA major versions are found, and objects that carry CUDA code of
 * their own, with their kind and whether they are served. Smaller tests check DriverLibraryAt,
 * CudartMajor and the text given for replaced arguments.
 */
#include "object_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "exit_status.h"
#include "replaced_argument.h"

namespace portico::check {
namespace {

using ::testing::ElementsAre;

// A closure of one object that imports names, each with a version.
DependencyClosure Importing(std::vector<ImportedSymbol> imports) {
  // One object named app; the other members start empty, and tests set them on objects[0]
  // afterwards.
  DependencyClosure closure;
  closure.objects.push_back({"app", std::move(imports), {}, {}});
  return closure;
}

// Searches the imports in order; on a miss it records a failure and returns the first import so
// the test can go on, which needs a report with at least one import.
const ImportReport& Find(const FileReport& report, const std::string& name) {
  for (const ImportReport& import : report.imports) {
    if (import.name == name) return import;
  }
  ADD_FAILURE() << name << " not reported";
  return report.imports.front();
}

TEST(ReportFile, ASuffixedNameThatAnswers801NamesItsBoundPlainName) {
  const EntryIndex index;
  // Every test here uses a default-built EntryIndex and passes nullopt as the last argument.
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

TEST(ReportFile, NvccsNamesAreRuntimeInternalAndFailTheCheck) {
  const EntryIndex index;
  const FileReport report = ReportFile(
      "app", Importing({{"__cudaRegisterFatBinary", ""}, {"__cudaLaunchKernel", ""},
                        {"__cudaPushCallConfiguration", ""}, {"cudaMalloc", ""}}),
      index, std::nullopt);
  // The three double-underscore names count as runtime_internal, not as not_provided, and
  // cudaMalloc counts in neither; runtime-internal names alone make the check fail.
  const Summary summary = Summarise(report);
  EXPECT_EQ(summary.runtime_internal, 3);
  EXPECT_EQ(summary.not_provided, 0);
  EXPECT_EQ(Find(report, "__cudaLaunchKernel").entry.verdict, Verdict::kRuntimeInternal);
  EXPECT_EQ(ExitStatus(summary), kExitNotServed);
}

TEST(ReportFile, ALibraryNotFoundMakesTheReportIncompleteWithoutAnyCudaName) {
  const EntryIndex index;
  DependencyClosure closure = Importing({{"puts", ""}});
  FileReport report = ReportFile("app", closure, index, std::nullopt);
  EXPECT_TRUE(report.complete());
  EXPECT_EQ(ExitStatus(Summarise(report)), kExitServed);
  // An unresolved library makes the report incomplete and the check fail even though the only
  // import, puts, is no CUDA name.
  closure.unresolved.push_back({"libgone.so", "app", {}});
  report = ReportFile("app", closure, index, std::nullopt);
  EXPECT_FALSE(report.complete());
  EXPECT_EQ(Summarise(report).libraries_not_found, 1);
  EXPECT_EQ(ExitStatus(Summarise(report)), kExitNotServed);
}

TEST(ReportFile, CudaMajorVersionsFromNeededLibrariesAndSymbolVersions) {
  const EntryIndex index;
  // 13 comes from cudaMalloc's version and 12 from the replaced libcudart.so.12; libcuda.so.1
  // gives no major.
  DependencyClosure closure = Importing({{"cudaMalloc", "libcudart.so.13"}, {"cuInit", ""}});
  closure.replaced_libraries = {"libcuda.so.1", "libcudart.so.12"};
  EXPECT_THAT(ReportFile("app", closure, index, std::nullopt).cuda_majors, ElementsAre(12, 13));
}

// Linked against libportico.so, a program has no libcudart.so.N and
// unversioned imports: what it was compiled against shows in nvcc's record
// or in a name only CUDA 13's headers give a call.
TEST(ReportFile, CudaMajorVersionsOfAProgramLinkedAgainstLibportico) {
  const EntryIndex index;
  DependencyClosure closure = Importing({{"cuCtxCreate_v4", ""}, {"cudaMalloc", ""}});
  FileReport report = ReportFile("app", closure, index, std::nullopt);
  EXPECT_THAT(report.cuda_majors, ElementsAre(13));
  // The evidence is kept per major, under the number it supports.
  EXPECT_EQ(report.cuda_major_evidence[13],
            "imports cuCtxCreate_v4, the name CUDA 13's cuda.h gives cuCtxCreate");

  closure = Importing({{"cudaMalloc", ""}});
  // nvcc's record alone yields major 12, and the program is still served.
  closure.objects[0].cuda_traces.nvcc_major = 12;
  report = ReportFile("app", closure, index, std::nullopt);
  EXPECT_THAT(report.cuda_majors, ElementsAre(12));
  EXPECT_EQ(ExitStatus(Summarise(report)), kExitServed);
}

TEST(ReportFile, AnObjectWithTheRuntimeInsideFailsTheCheck) {
  const EntryIndex index;
  DependencyClosure closure = Importing({{"puts", ""}});
  closure.objects.push_back({"libhelper.so", {}, {}, {}});
  // Names that look like entry points but are none do not count.
  closure.objects[1].cuda_traces.defined_functions = {"cudaMalloc", "cudaCheck", "cuInit",
                                                      "cudaFree", "cuMemAlloc_v2"};
  FileReport report = ReportFile("app", closure, index, std::nullopt);
  ASSERT_EQ(report.linked_in_runtimes.size(), 1u);
  EXPECT_EQ(report.linked_in_runtimes[0].path, "libhelper.so");
  EXPECT_EQ(report.linked_in_runtimes[0].defined_entries, 4);
  EXPECT_THAT(report.linked_in_runtimes[0].examples,
              ElementsAre("cuInit", "cuMemAlloc_v2", "cudaFree"));
  EXPECT_EQ(ExitStatus(Summarise(report)), kExitNotServed);

  closure.objects[1].cuda_traces.defined_functions = {"cudaCheck"};
  EXPECT_TRUE(ReportFile("app", closure, index, std::nullopt).linked_in_runtimes.empty());
  // With only cudaCheck defined, naming the driver library is enough to report a linked-in
  // runtime.
  closure.objects[1].cuda_traces.driver_library = "libcuda.so.1";
  EXPECT_EQ(Summarise(ReportFile("app", closure, index, std::nullopt)).linked_in_runtime, 1);
}

TEST(ReportFile, CudaCodeOfAnObjectsOwnIsKindedByTheEvidence) {
  const EntryIndex index;
  std::vector<std::string> many;
  for (const char* name : {"cudaMalloc", "cudaFree", "cudaMemcpy", "cudaMemset", "cudaGetDevice",
                           "cudaSetDevice", "cudaDeviceSynchronize", "cudaStreamCreate",
                           "cudaStreamDestroy", "cudaStreamSynchronize", "cudaEventCreate",
                           "cudaEventDestroy", "cudaEventRecord", "cudaEventSynchronize",
                           "cudaGetLastError", "cudaPeekAtLastError", "cudaMallocHost",
                           "cudaFreeHost", "cudaHostAlloc", "cudaMemcpyAsync", "cudaMemsetAsync",
                           "cudaGetDeviceCount", "cudaDeviceReset", "cudaGetErrorString",
                           "cudaGetErrorName", "cudaLaunchKernel", "cudaFuncGetAttributes",
                           "cudaDriverGetVersion", "cudaRuntimeGetVersion", "cudaMallocManaged",
                           "cudaMemGetInfo", "cudaDeviceGetAttribute"}) {
    many.emplace_back(name);
  }
  // many holds exactly kBuiltInEntries names, so the first case sits at that count.
  ASSERT_EQ(many.size(), static_cast<size_t>(kBuiltInEntries));
  // Same name, different outcome: the case texts take the true one as libportico.so under the
  // driver's name and the other as NVIDIA's.
  const OpenedLibrary portico{"libcuda.so.1", "/drop-in/libcuda.so.1", true};
  const OpenedLibrary nvidia{"libcuda.so.1", "/usr/lib/libcuda.so.1", false};
  const struct {
    const char* what;
    std::vector<std::string> defined;
    std::string driver;
    std::vector<OpenedLibrary> opened;
    std::vector<std::string> names_in_data;
    bool imports_dlsym;
    OwnCudaCode kind;
    bool served;
  } cases[] = {
      {"many entry points", many, "", {}, {}, true, OwnCudaCode::kBuiltIn, false},
      {"a few, with the driver named", {"cudaMalloc"}, "libcuda.so.1", {nvidia}, {}, true,
       OwnCudaCode::kBuiltIn, false},
      {"stripped, the driver named, many entry names in its data", {}, "libcuda.so.1",
       {portico}, many, false, OwnCudaCode::kBuiltIn, false},
      {"the driver opened by name", {}, "libcuda.so.1", {nvidia}, {"cuInit"}, false,
       OwnCudaCode::kOpensByName, false},
      {"the driver's name finds libportico.so", {}, "libcuda.so.1", {portico}, {}, false,
       OwnCudaCode::kOpensByName, true},
      {"a few, passed on with dlsym", {"cudaMalloc"}, "", {}, {}, true,
       OwnCudaCode::kInterposer, true},
      {"a few, kept", {"cudaMalloc", "cudaFree"}, "", {}, {}, false,
       OwnCudaCode::kDefinesNames, false},
  };
  // Traced from the cases: defining a few names and importing dlsym gives kInterposer and is
  // served; the same without dlsym gives kDefinesNames and is not; kBuiltInEntries names give
  // kBuiltIn even with dlsym.
  for (const auto& c : cases) {
    DependencyClosure closure = Importing({{"puts", ""}});
    if (c.imports_dlsym) closure.objects[0].imports.push_back({"dlsym", "GLIBC_2.34"});
    closure.objects[0].cuda_traces.defined_functions = c.defined;
    closure.objects[0].cuda_traces.driver_library = c.driver;
    closure.objects[0].cuda_traces.names_in_data = c.names_in_data;
    closure.objects[0].opened = c.opened;
    const FileReport report = ReportFile("app", closure, index, std::nullopt);
    ASSERT_EQ(report.linked_in_runtimes.size(), 1u) << c.what;
    EXPECT_EQ(report.linked_in_runtimes[0].kind, c.kind) << c.what;
    EXPECT_EQ(report.linked_in_runtimes[0].served, c.served) << c.what;
    // The exit status is 0 exactly when the one linked-in runtime is served, and 1 otherwise.
    EXPECT_EQ(ExitStatus(Summarise(report)), c.served ? 0 : 1) << c.what;
  }
}

TEST(DriverLibraryAt, TakesTheNameOnlyAsAStringOfItsOwn) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    size_t at;
    std::optional<std::string> name;
  } cases[] = {
      {"libcuda.so.1\0"s, 0, "libcuda.so.1"},
      {"x\0libcuda.so\0"s, 2, "libcuda.so"},
      {"/usr/lib/libcuda.so.1.2\0"s, 9, "libcuda.so.1.2"},
      {"\xdclibcuda.so.1\0"s, 1, "libcuda.so.1"},  // after a byte of other data
      {"mylibcuda.so\0"s, 2, std::nullopt},
      {"libcuda.so.1x\0"s, 0, std::nullopt},
      {"libcuda.so.\0"s, 0, std::nullopt},
      {"libcuda.so.1"s, 0, std::nullopt},  // unterminated: cut off at the end of the data
  };
  // The name must start at the given offset and end at a NUL; a letter before it, as in
  // mylibcuda.so, rejects it, while a slash or another byte does not. After ".so" only
  // dot-separated digits may follow.
  for (const auto& c : cases) EXPECT_EQ(DriverLibraryAt(c.text, c.at), c.name) << c.text;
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
  // Reads the digits after "libcudart.so." up to the next dot; a folder before the name is
  // allowed, and any missing or non-digit part yields nothing.
  for (const auto& c : cases) EXPECT_EQ(CudartMajor(c.name), c.major) << c.name;
}

TEST(DescribeReplacement, EveryReplaceRowReadsByItsParameterAndValue) {
  // Every kReplace row of the compiled table must have a description of its argument and a name
  // for its value.
  for (const TableRow& row : CompiledTableRows()) {
    if (row.kind != TableRow::Kind::kReplace) continue;
    const Replacement replacement{row.argument, row.value};
    const std::optional<ReplacedArgument> argument = FindReplacedArgument(row.name, replacement);
    ASSERT_TRUE(argument) << row.name << " has no description of argument " << row.argument;
    EXPECT_NE(argument->value_name, "") << row.name;
  }
  // The pair is argument index and value: a known value gives its name and number, an unknown one
  // only the number, stream 0 gets its own text, and an argument with no description is shown by
  // its index.
  EXPECT_EQ(DescribeReplacement("cudaMemcpyFromSymbol", {5, 2}),
            "kind = cudaMemcpyDeviceToHost (2)");
  EXPECT_EQ(DescribeReplacement("cudaMemcpyFromSymbol", {5, 9}), "kind = 9");
  EXPECT_EQ(DescribeReplacement("cudaMemcpy2DAsync", {8, 0}), "stream = 0 (the null stream)");
  EXPECT_EQ(DescribeReplacement("cudaMalloc", {2, 7}), "argument 2 = 7");
}

}  // namespace
}  // namespace portico::check
