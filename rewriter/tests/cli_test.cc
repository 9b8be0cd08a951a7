// Runs the built regprune in a temporary directory and checks files, messages
// and exit statuses.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "deep_expression_rules.h"
#include "number_argument_rules.h"
#include "testing/run_program.h"
#include "testing/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using common::testing::Finish;
using RunResult = common::testing::ProgramRun;
// A started regprune: its process and the test's ends of its pipes.
using Child = common::testing::RunningProgram;

struct RunOptions {
  std::vector<std::string> env;  // the child's whole environment
  std::optional<rlim_t> file_size_limit;
  std::optional<rlim_t> address_space_limit;
  std::string directory;  // where the child runs, entered one component at a time
  mode_t umask = 022;
  bool unprivileged = false;  // when run as root, run the child as nobody
  std::string binary = REGPRUNE_BINARY;
};

constexpr uid_t kNobody = 65534;

// The words of the environment variable `name`, none where it is unset.
std::vector<std::string> WordsOf(const char* name) {
  const char* value = std::getenv(name);
  return common::testing::SplitWords(value ? value : "");
}

// Enters `path` one component at a time, so it may be longer than PATH_MAX.
bool EnterStepwise(const std::string& path) {
  if (path.starts_with("/") && chdir("/") != 0) return false;
  std::istringstream components(path);
  for (std::string component; std::getline(components, component, '/');) {
    if (!component.empty() && chdir(component.c_str()) != 0) return false;
  }
  return true;
}

Child Start(const std::vector<std::string>& args, const RunOptions& options) {
  // REGPRUNE_TEST_WRAPPER, e.g. "/usr/bin/valgrind -q --error-exitcode=99",
  // runs the program under a checker.
  std::vector<std::string> command = WordsOf("REGPRUNE_TEST_WRAPPER");
  command.push_back(options.binary);
  command.insert(command.end(), args.begin(), args.end());
  common::testing::ProgramOptions program;
  program.environment = options.env;
  program.before_exec = [&options] {
    umask(options.umask);
    // Whatever the test runner ignores or blocks, the program starts afresh.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal_number : {SIGHUP, SIGINT, SIGTERM}) signal(signal_number, SIG_DFL);
    if (!options.directory.empty() && !EnterStepwise(options.directory)) _exit(125);
    if (options.unprivileged && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    }
    if (options.file_size_limit) {
      struct rlimit limit = {*options.file_size_limit, *options.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_IGN);
    }
    if (options.address_space_limit) {
      struct rlimit limit = {*options.address_space_limit, *options.address_space_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
  };
  return common::testing::StartProgram(command, program);
}

RunResult RunRegprune(const std::vector<std::string>& args, const RunOptions& options = {}) {
  return Finish(Start(args, options));
}

constexpr auto& ReadFile = common::testing::ReadFileBytes;
constexpr auto& WriteFile = common::testing::WriteFileBytes;

constexpr std::string_view kRules = regprune::kNumberArgumentRules;

// The value of the extended attribute `name` of `path`, or nullopt.
std::optional<std::string> Attribute(const std::string& path, const char* name) {
  std::string value(65536, '\0');
  ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
  if (n < 0) return std::nullopt;
  value.resize(n);
  return value;
}

// A system.posix_acl_access value: version 2, then for each entry its tag,
// permissions and id, little-endian. This one gives a 0600 file a named-user
// entry for nobody (owner rw, nobody rw, group none, mask rw, other none).
std::string AclGrantingNobody() {
  struct Entry {
    uint16_t tag, permissions;
    uint32_t id;
  } entries[] = {{0x01, 6, ~0u}, {0x02, 6, kNobody}, {0x04, 0, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
  std::string bytes("\x02\0\0\0", 4);
  for (const Entry& e : entries) {
    for (uint32_t field : {uint32_t{e.tag}, uint32_t{e.permissions}}) {
      bytes += static_cast<char>(field & 0xff);
      bytes += static_cast<char>(field >> 8);
    }
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(e.id >> shift);
  }
  return bytes;
}

// Gives `path` an ACL entry for nobody and a user. attribute; returns why not
// where the file system takes neither.
std::optional<std::string> GiveAclAndAttribute(const std::string& path) {
  chmod(path.c_str(), 0600);
  const std::string acl = AclGrantingNobody();
  if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    return std::string("no ACLs here: ") + strerror(errno);
  }
  if (setxattr(path.c_str(), "user.origin", "kept", 4, 0) != 0) {
    return std::string("no user. attributes here: ") + strerror(errno);
  }
  return std::nullopt;
}

// Runs `run` over `path` in place and checks that it comes out rewritten,
// with the same ACL, mode and user. attribute.
void ExpectAccessKept(const std::string& path, const std::function<RunResult()>& run) {
  const auto acl = Attribute(path, "system.posix_acl_access");
  const auto mode = fs::status(path).permissions();
  RunResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(path), "x f(a, b) y, 2\n");
  EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl) << "the ACL was not carried over";
  EXPECT_EQ(fs::status(path).permissions(), mode);
  EXPECT_EQ(Attribute(path, "user.origin"), "kept");
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "in.cu", "x f(a, 1, b) y, 2\n");
    WriteFile(dir_ / "rules.yaml", kRules);
  }
  std::string P(const std::string& name) const { return scratch_.Path(name); }

  common::testing::ScratchDirectory scratch_{"regprune-cli"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(Cli, RewritesInputIntoOutput) {
  RunResult r = RunRegprune({P("in.cu"), P("out.cu"), P("rules.yaml")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(P("out.cu")), "x f(a, b) y, 2\n");
}

TEST_F(Cli, CopiesBytesExactlyWhenNoRuleApplies) {
  const std::string bytes = std::string("\xEF\xBB\xBFline\r\n\xFF\0end", 15);
  WriteFile(dir_ / "odd.cu", bytes);
  WriteFile(dir_ / "comments.yaml", "# nothing here\n");
  WriteFile(dir_ / "empty.cu", "");
  EXPECT_EQ(RunRegprune({P("odd.cu"), P("out.cu"), P("comments.yaml")}).status, 0);
  EXPECT_EQ(ReadFile(P("out.cu")), bytes);
  EXPECT_EQ(RunRegprune({P("empty.cu"), P("out2.cu"), P("rules.yaml")}).status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "out2.cu"));
  EXPECT_EQ(ReadFile(P("out2.cu")), "");
}

// Also where the input lacks what the bad expression begins with, after a
// rule that cut something: the rules that a text cannot meet are not
// compiled, yet their errors show as if they were.
TEST_F(Cli, BadExpressionEndsWithStatusTwoAndWritesNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {"match:\n  - expstr: 'a('\n", "regexp: Compile(`a(`): missing ): a(\n"},
      {"match:\n  - expstr: 'f\\([^)]*\\)'\n    group_remove: ['(, 1)']\n"
       "  - expstr: 'cudaMissing\\('\n    group_remove: ['(x)']\n"
       "  - expstr: 'cudaAbsent('\n    group_remove: ['(x)']\n",
       "regexp: Compile(`cudaAbsent(`): missing ): cudaAbsent(\n"},
  };
  for (const auto& [rules, message] : cases) {
    WriteFile(dir_ / "bad.yaml", rules);
    RunResult r = RunRegprune({P("in.cu"), P("out.cu"), P("bad.yaml")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message);
    EXPECT_FALSE(fs::exists(dir_ / "out.cu"));
  }
}

TEST_F(Cli, OutputModeComesFromUmaskOrTheExistingFile) {
  RunOptions restrictive;
  restrictive.umask = 027;
  EXPECT_EQ(RunRegprune({P("in.cu"), P("new.cu"), P("rules.yaml")}, restrictive).status, 0);
  EXPECT_EQ(fs::status(P("new.cu")).permissions() & fs::perms::mask, fs::perms(0750));
  WriteFile(dir_ / "old.cu", "previous contents that are longer");
  chmod(P("old.cu").c_str(), 0600);
  EXPECT_EQ(RunRegprune({P("in.cu"), P("old.cu"), P("rules.yaml")}).status, 0);
  EXPECT_EQ(fs::status(P("old.cu")).permissions() & fs::perms::mask, fs::perms(0600));
  EXPECT_EQ(ReadFile(P("old.cu")), "x f(a, b) y, 2\n");
}

TEST_F(Cli, RewritesInPlaceKeepingModeAndSymlink) {
  chmod(P("in.cu").c_str(), 0640);
  EXPECT_EQ(RunRegprune({P("in.cu"), P("in.cu"), P("rules.yaml")}).status, 0);
  EXPECT_EQ(ReadFile(P("in.cu")), "x f(a, b) y, 2\n");
  EXPECT_EQ(fs::status(P("in.cu")).permissions() & fs::perms::mask, fs::perms(0640));

  WriteFile(dir_ / "real.cu", "f(1, 2)\n");
  fs::create_symlink("real.cu", dir_ / "link.cu");
  EXPECT_EQ(RunRegprune({P("link.cu"), P("link.cu"), P("rules.yaml")}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.cu"));
  EXPECT_EQ(ReadFile(P("real.cu")), "f(1)\n");
}

TEST_F(Cli, FailedInPlaceWriteLeavesTheSourceIntact) {
  std::string source = "f(0, 1)\n";
  for (int i = 0; i < 2000; ++i) source += "padding line " + std::to_string(i) + "\n";
  WriteFile(dir_ / "big.cu", source);
  RunOptions small_files;
  small_files.file_size_limit = 4096;
  RunResult r = RunRegprune({P("big.cu"), P("big.cu"), P("rules.yaml")}, small_files);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "write file error: write " + P("big.cu") + ": file too large\n");
  EXPECT_EQ(ReadFile(P("big.cu")), source);
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) entries += entry.exists();
  EXPECT_EQ(entries, 3u) << "a temporary file was left behind";
}

// Names in `dir` that a run leaves behind as temporary files.
std::vector<std::string> TemporaryFilesIn(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.find(".regprune-") != std::string::npos) found.push_back(name);
  }
  return found;
}

std::string SourceOf(size_t size) {
  std::string source = "f(0, 1)\n";
  for (int i = 0; source.size() < size; ++i) source += "padding line " + std::to_string(i) + "\n";
  return source;
}

TEST_F(Cli, InPlaceNeverTruncatesTheSourceWhateverItsNameLength) {
  // ".NAME.regprune-XXXXXX" adds 17 bytes: from 239 bytes on, the temporary
  // name has to be cut to fit in a file name.
  const std::string source = SourceOf(700 * 1000);
  for (size_t length : {238, 239, 255}) {
    const std::string name(length, 'n');
    WriteFile(dir_ / name, source);
    RunOptions small_files;
    small_files.file_size_limit = 500 * 1024;
    RunResult r = RunRegprune({P(name), P(name), P("rules.yaml")}, small_files);
    EXPECT_EQ(r.status, 0) << length;
    EXPECT_EQ(r.out, "write file error: write " + P(name) + ": file too large\n") << length;
    EXPECT_TRUE(ReadFile(P(name)) == source) << length << ": the source changed";
    EXPECT_EQ(TemporaryFilesIn(dir_), std::vector<std::string>{}) << length;

    r = RunRegprune({P(name), P(name), P("rules.yaml")});
    EXPECT_EQ(r.out, "") << length;
    EXPECT_TRUE(ReadFile(P(name)) == "f(0)\n" + source.substr(8)) << length;
    EXPECT_EQ(TemporaryFilesIn(dir_), std::vector<std::string>{}) << length;
    fs::remove(dir_ / name);
  }
}

TEST_F(Cli, InPlaceWorksWhereTheWholePathExceedsPathMax) {
  // 24 levels of 200-byte names: the file's absolute path is about 4,900
  // bytes, while the path given, relative to a directory inside, is short.
  std::string deep;
  int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < 24; ++level) {
    const std::string name(200, static_cast<char>('a' + level));
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    deep += (deep.empty() ? "" : "/") + name;
  }
  ASSERT_GT(dir_.string().size() + deep.size(), size_t{PATH_MAX});
  const std::string source = SourceOf(100 * 1000);
  auto write_source = [&] {
    int file = openat(fd, "in.cu", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(write(file, source.data(), source.size()), static_cast<ssize_t>(source.size()));
    close(file);
  };
  // Through the descriptor's name in /proc, a short path to a deep file.
  auto read_source = [&] { return ReadFile("/proc/self/fd/" + std::to_string(fd) + "/in.cu"); };
  write_source();
  RunOptions inside;
  inside.directory = dir_.string() + "/" + deep;
  std::string rules = "rules.yaml";
  for (int level = 0; level < 24; ++level) rules = "../" + rules;
  for (const char* path : {"in.cu", "./in.cu"}) {
    RunResult r = RunRegprune({path, path, rules}, inside);
    EXPECT_EQ(r.status, 0) << path;
    EXPECT_EQ(r.out, "") << path;
    EXPECT_TRUE(read_source() == "f(0)\n" + source.substr(8)) << path;
    write_source();
  }
  RunOptions failing = inside;
  failing.file_size_limit = 4096;
  RunResult r = RunRegprune({"in.cu", "in.cu", rules}, failing);
  EXPECT_EQ(r.out, "write file error: write in.cu: file too large\n");
  EXPECT_TRUE(read_source() == source) << "the source changed";
  close(fd);
}

ino_t InodeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(Cli, InPlaceReplacesTheEntryEvenWhenAnotherFileWasRenamedOverIt) {
  // The run reads in.cu, then waits for its rules on a FIFO; meanwhile an
  // editor (or another run) renames a new file over in.cu. The run must
  // still replace the entry, never truncate the file that now stands there.
  ASSERT_EQ(mkfifo(P("rules.fifo").c_str(), 0600), 0);
  Child child = Start({P("in.cu"), P("in.cu"), P("rules.fifo")}, {});
  const int rules = open(P("rules.fifo").c_str(), O_WRONLY);  // the input has been read by now
  ASSERT_GE(rules, 0);
  WriteFile(dir_ / "edited.cu", "x f(a, 3, b) y, 4\n");
  const ino_t edited = InodeOf(P("edited.cu"));
  ASSERT_EQ(rename(P("edited.cu").c_str(), P("in.cu").c_str()), 0);
  ASSERT_EQ(write(rules, kRules.data(), kRules.size()), static_cast<ssize_t>(kRules.size()));
  close(rules);
  RunResult r = Finish(child);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(P("in.cu")), "x f(a, b) y, 2\n") << "the run's own rewrite is installed";
  EXPECT_NE(InodeOf(P("in.cu")), edited) << "the renamed-over file was truncated and written";
  EXPECT_EQ(TemporaryFilesIn(dir_), std::vector<std::string>{});
}

TEST_F(Cli, OverlappingInPlaceRunsEachInstallACompleteRewrite) {
  // Every version of the file is the original or a rewrite, and the rewrite
  // of a rewrite is itself, so after any interleaving the file must hold the
  // rewrite: never an empty or partial file.
  const bool checked = !WordsOf("REGPRUNE_TEST_WRAPPER").empty();
  const int rounds = checked ? 2 : 40;
  const int runs = checked ? 3 : 10;
  std::string source;
  for (int i = 0; i < 200; ++i) source += "x f(a, 1, b) y, 2\n";
  std::string rewritten;
  for (int i = 0; i < 200; ++i) rewritten += "x f(a, b) y, 2\n";
  for (int round = 0; round < rounds; ++round) {
    WriteFile(dir_ / "shared.cu", source);
    std::vector<Child> children;
    for (int i = 0; i < runs; ++i) {
      children.push_back(Start({P("shared.cu"), P("shared.cu"), P("rules.yaml")}, {}));
    }
    for (const Child& child : children) {
      RunResult r = Finish(child);
      EXPECT_EQ(r.status, 0) << "round " << round;
      EXPECT_EQ(r.out, "") << "round " << round;
    }
    ASSERT_TRUE(ReadFile(P("shared.cu")) == rewritten) << "round " << round << ": "
                                                       << ReadFile(P("shared.cu")).size() << " bytes";
  }
  EXPECT_EQ(TemporaryFilesIn(dir_), std::vector<std::string>{});
}

// Starts an in-place run of `path` and sends `signal_number` as soon as
// inotify reports its temporary file; the run's result.
RunResult SignalWhenTheTemporaryFileAppears(const fs::path& dir, const std::string& path,
                                            const std::string& rules, int signal_number) {
  const std::string prefix = "." + fs::path(path).filename().string() + ".regprune-";
  int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, dir.c_str(), IN_CREATE) < 0) std::abort();
  Child child = Start({path, path, rules}, {});
  alignas(struct inotify_event) char events[4096];
  for (bool signalled = false; !signalled;) {
    ssize_t n = read(watch, events, sizeof events);
    if (n <= 0) std::abort();
    for (char* at = events; at < events + n;) {
      auto* event = reinterpret_cast<struct inotify_event*>(at);
      if (event->len > 0 && std::string(event->name).starts_with(prefix)) {
        kill(child.pid, signal_number);
        signalled = true;
      }
      at += sizeof(struct inotify_event) + event->len;
    }
  }
  close(watch);
  return Finish(child);
}

TEST_F(Cli, SignalsEndingAnInPlaceRunRemoveTheTemporaryFile) {
  const std::string source = SourceOf(32 << 20);
  WriteFile(dir_ / "big.cu", source);
  WriteFile(dir_ / "nothing.yaml", "match: []\n");
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    RunResult r;
    // A run that finished before the signal came proves nothing: try again.
    for (int attempt = 0; attempt < 5 && r.status != 128 + signal_number; ++attempt) {
      r = SignalWhenTheTemporaryFileAppears(dir_, P("big.cu"), P("nothing.yaml"), signal_number);
      EXPECT_EQ(r.out, "") << strsignal(signal_number);
      EXPECT_EQ(TemporaryFilesIn(dir_), std::vector<std::string>{}) << strsignal(signal_number);
      EXPECT_TRUE(ReadFile(P("big.cu")) == source) << strsignal(signal_number);
    }
    EXPECT_EQ(r.status, 128 + signal_number) << strsignal(signal_number);
  }
}

TEST_F(Cli, InPlaceKeepsTheAclAndExtendedAttributes) {
  if (auto why_not = GiveAclAndAttribute(P("in.cu"))) GTEST_SKIP() << *why_not;
  const bool privileged = geteuid() == 0;
  if (privileged) setxattr(P("in.cu").c_str(), "trusted.note", "root's", 6, 0);
  ExpectAccessKept(P("in.cu"), [&] { return RunRegprune({P("in.cu"), P("in.cu"), P("rules.yaml")}); });
  if (privileged) {
    EXPECT_EQ(Attribute(P("in.cu"), "trusted.note"), "root's");
  }
}

using common::testing::WhyAddressSpaceLimitsDoNotApply;

TEST_F(Cli, InputTooLargeToHoldIsAReadError) {
  if (auto why_not = WhyAddressSpaceLimitsDoNotApply()) GTEST_SKIP() << *why_not;
  {
    std::ofstream sparse(P("huge.cu"));
  }
  ASSERT_EQ(truncate(P("huge.cu").c_str(), off_t{100} << 30), 0);  // 100 GiB, no blocks
  RunOptions low_memory;
  low_memory.address_space_limit = rlim_t{256} << 20;
  for (std::string input : {P("huge.cu"), std::string("/dev/zero")}) {
    RunResult r = RunRegprune({input, P("out.cu"), P("rules.yaml")}, low_memory);
    EXPECT_EQ(r.status, 0) << input;
    EXPECT_EQ(r.out, "read file error: read " + input + ": cannot allocate memory\n");
    EXPECT_EQ(r.err, "") << input;
    EXPECT_FALSE(fs::exists(dir_ / "out.cu")) << input;
  }
}

TEST_F(Cli, MemoryExhaustedWhileRewritingEndsWithStatusOne) {
  if (auto why_not = WhyAddressSpaceLimitsDoNotApply()) GTEST_SKIP() << *why_not;
  // Room for the input, not for the copy in which its invalid bytes are
  // searched as U+FFFD.
  std::string source = "f(0, 1)\n";
  while (source.size() < (64 << 20)) source += "padding \xFF\xFF\xFF\xFF line\n";
  WriteFile(dir_ / "big.cu", source);
  RunOptions low_memory;
  low_memory.address_space_limit = rlim_t{96 + 16} << 20;
  for (std::string output : {P("out.cu"), P("big.cu")}) {
    RunResult r = RunRegprune({P("big.cu"), output, P("rules.yaml")}, low_memory);
    EXPECT_EQ(r.status, 1) << output;
    EXPECT_EQ(r.out, "") << output;
    EXPECT_EQ(r.err, "regprune: out of memory\n") << output;
    EXPECT_FALSE(fs::exists(dir_ / "out.cu")) << output;
    EXPECT_TRUE(ReadFile(P("big.cu")) == source) << output;
  }
}

TEST_F(Cli, HostileRuleFilesEndInAReportedError) {
  // 2000 aliases of a rule whose removal list holds 2000 strings: a small file
  // that would decode into four million strings.
  std::string bomb = "g: &g [a";
  for (int i = 1; i < 2000; ++i) bomb += ", a";
  bomb += "]\nr: &r {expstr: x, group_remove: *g}\nmatch: [*r";
  for (int i = 1; i < 2000; ++i) bomb += ", *r";
  bomb += "]\n";
  std::string block_nesting;  // "- - - ... x": each "- " opens a sequence inside the last
  for (int i = 0; i < 100000; ++i) block_nesting += "- ";
  block_nesting += "x\n";
  struct Case {
    const char* name;
    std::string contents;
    std::string message_start;
  } cases[] = {
      {"flow nesting", std::string(100000, '[') + std::string(100000, ']'),
       "read json file error: yaml: line 1: exceeded max depth of 10000"},
      {"block nesting", block_nesting,
       "read json file error: yaml: line 1: exceeded max depth of 10000"},
      {"alias bomb", bomb, "read json file error: yaml: document contains excessive aliasing"},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       "read json file error: yaml: "},
      {"not a rule file", "just text\n",
       "read json file error: yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `just "
       "text` into Expconf"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "out.cu");
    WriteFile(dir_ / "hostile.yaml", c.contents);
    RunResult r = RunRegprune({P("in.cu"), P("out.cu"), P("hostile.yaml")});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.out.rfind(c.message_start, 0), 0u) << c.name << ": " << r.out.substr(0, 200);
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "out.cu")) << c.name;
  }
}

// The expression engine accepts nesting far deeper than a C stack could
// follow level by level; a rule that nests so must still port the file.
TEST_F(Cli, DeeplyNestedExpressionsRewriteExactly) {
  const auto rules = regprune::DeepExpressionRules(100'000);
  WriteFile(dir_ / "a.cu", "xaay\n");
  for (const auto& [selecting, removal] : rules) {
    WriteFile(dir_ / "deep.yaml",
              "match:\n  - expstr: '" + selecting + "'\n    group_remove: ['" + removal + "']\n");
    RunResult r = RunRegprune({P("a.cu"), P("out.cu"), P("deep.yaml")});
    EXPECT_EQ(r.status, 0) << selecting.substr(0, 20) << " " << removal.substr(0, 20);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(P("out.cu")), "xy\n") << selecting.substr(0, 20);
  }
}

TEST_F(Cli, Utf16RuleFileIsDecoded) {
  std::string utf16 = "\xFF\xFE";
  for (char ch : std::string(kRules)) utf16 += std::string{ch, '\0'};
  WriteFile(dir_ / "utf16.yaml", utf16);
  RunResult r = RunRegprune({P("in.cu"), P("out.cu"), P("utf16.yaml")});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(P("out.cu")), "x f(a, b) y, 2\n");
}

// Permission checks bind only an unprivileged process, so these run the
// program as nobody when the tests run as root.
class UnprivilegedCli : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    // A copy of the program, so nobody can run it wherever the build lies.
    fs::copy_file(REGPRUNE_BINARY, dir_ / "regprune");
    chmod(dir_.c_str(), 0755);
    if (geteuid() == 0) {
      for (const char* name : {"in.cu", "rules.yaml"}) chown(P(name).c_str(), kNobody, kNobody);
    }
  }
  RunResult RunUnprivileged(const std::vector<std::string>& args) {
    RunOptions options;
    options.unprivileged = true;
    options.binary = P("regprune");
    return RunRegprune(args, options);
  }
};

TEST_F(UnprivilegedCli, ReadOnlyDirectoryRefusesInPlaceAndKeepsTheSource) {
  // No temporary file can be made beside the file: truncating it instead
  // would lose it to any later failure.
  chmod(dir_.c_str(), 0555);
  RunResult r = RunUnprivileged({P("in.cu"), P("in.cu"), P("rules.yaml")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "write file error: create a temporary file in " + dir_.string() +
                       ": permission denied\n");
  EXPECT_EQ(ReadFile(P("in.cu")), "x f(a, 1, b) y, 2\n");
}

TEST_F(UnprivilegedCli, InPlaceKeepsTheAclAndExtendedAttributesOfItsOwnFile) {
  if (geteuid() == 0) chown(dir_.c_str(), kNobody, kNobody);
  if (auto why_not = GiveAclAndAttribute(P("in.cu"))) GTEST_SKIP() << *why_not;
  ExpectAccessKept(P("in.cu"), [&] { return RunUnprivileged({P("in.cu"), P("in.cu"), P("rules.yaml")}); });
}

TEST_F(UnprivilegedCli, PermissionFailuresAreReported) {
  WriteFile(dir_ / "secret.cu", "hidden");
  chmod(P("secret.cu").c_str(), 0);
  WriteFile(dir_ / "secret.yaml", kRules);
  chmod(P("secret.yaml").c_str(), 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{P("secret.cu"), P("out.cu"), P("rules.yaml")},
       "read file error: open " + P("secret.cu") + ": permission denied\n"},
      {{P("in.cu"), P("out.cu"), P("secret.yaml")},
       "read json file error: open " + P("secret.yaml") + ": permission denied\n"},
      {{P("in.cu"), P("out.cu"), P("rules.yaml")},
       "write file error: open " + P("out.cu") + ": permission denied\n"},
  };
  chmod(dir_.c_str(), 0555);  // nobody may create out.cu
  for (const Case& c : cases) {
    RunResult r = RunUnprivileged(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.message);
    EXPECT_FALSE(fs::exists(dir_ / "out.cu"));
  }
}

}  // namespace

