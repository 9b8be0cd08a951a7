// portico-check run in process, on objects made up in memory: what it takes
// from the environment and from the machine comes through its arguments.
#include "run_portico_check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exit_status.h"
#include "testing/captured_streams.h"

namespace portico::check {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Builds the files in memory: /app/a needs libx.so, which exists only as /env/libx.so and imports
// cudaMalloc. Any other path fails as a missing file, the linker cache read returns linker_cache,
// and paths are resolved to themselves. Then it runs portico-check with --json on /app/a and
// captures its output.
Outcome RunWith(std::map<std::string, std::string> environment, Result<std::string> linker_cache) {
  std::map<std::string, ElfObject> files;
  files["/app/a"].needed = {"libx.so"};
  files["/env/libx.so"].imports = {{"cudaMalloc", ""}};
  // Where libportico.so, preloaded, finds its runtime library.
  files["/env/libhalyard.so"].defined = {"wcudaMalloc"};
  const CheckSystem system{
      [files](const std::string& path) -> Result<ElfObject> {
        auto found = files.find(path);
        if (found == files.end()) return Error{"No such file or directory", true, false};
        return found->second;
      },
      [linker_cache] { return linker_cache; },
      [](const std::string& path) { return path; },
      TokenValues{},
  };
  // The lambda owns its copy of the map, so the views it returns stay valid as long as the lookup
  // lives.
  const EnvironmentLookup lookup = [environment](std::string_view name) {
    auto found = environment.find(std::string(name));
    return found == environment.end() ? std::nullopt
                                      : std::optional<std::string_view>(found->second);
  };
  // Both streams go to captured, so a test compares their exact bytes.
  common::testing::CapturedStreams captured;
  const std::vector<std::string_view> arguments = {"--json", "/app/a"};
  const int status = RunPorticoCheck(arguments, lookup, system, captured.streams());
  return {status, std::move(captured.output.bytes), std::move(captured.error.bytes)};
}

TEST(RunPorticoCheck, SearchesTheLibraryPathItIsGiven) {
  const Error no_cache{"No such file or directory", true, false};
  // /none has no libx.so and /env has it; the runtime library is also found in /env.
  const Outcome found = RunWith({{"LD_LIBRARY_PATH", "/none:/env"}}, no_cache);
  EXPECT_EQ(found.status, kExitServed) << found.err;
  EXPECT_NE(found.out.find("\"imported_by\": [\"/env/libx.so\"]"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("\"unresolved_libraries\": []"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("\"runtime_library\": {\"status\": \"found\", \"path\": "
                           "\"/env/libhalyard.so\""),
            std::string::npos)
      << found.out;
  EXPECT_NE(found.out.find("\"counterpart_present\": true"), std::string::npos) << found.out;
  EXPECT_EQ(found.err, "");

  // With no library path and no cache, libx.so stays unresolved and the program is not served.
  const Outcome unset = RunWith({}, no_cache);
  EXPECT_EQ(unset.status, kExitNotServed);
  EXPECT_NE(unset.out.find("\"unresolved_libraries\": [\"libx.so\"]"), std::string::npos)
      << unset.out;
}

TEST(RunPorticoCheck, SearchesOnWithoutALinkerCacheItCannotRead) {
  // A cache that cannot be read gets one line on standard error, and the search goes on without
  // it.
  const Outcome denied =
      RunWith({{"LD_LIBRARY_PATH", "/env"}}, Error{"open /etc/ld.so.cache: permission denied"});
  EXPECT_EQ(denied.status, kExitServed);
  EXPECT_EQ(denied.err,
            "portico-check: open /etc/ld.so.cache: permission denied; searching without it\n");

  // Bytes that do not parse as a cache are reported with the cache's path first and the same
  // ending, and the run is still served.
  const Outcome corrupt = RunWith({{"LD_LIBRARY_PATH", "/env"}}, std::string("not a cache"));
  EXPECT_EQ(corrupt.status, kExitServed);
  EXPECT_TRUE(corrupt.err.starts_with("portico-check: /etc/ld.so.cache: ")) << corrupt.err;
  EXPECT_TRUE(corrupt.err.ends_with("; searching without it\n")) << corrupt.err;
}

}  // namespace
}  // namespace portico::check
