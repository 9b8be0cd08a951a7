// Runs the built regprune in a temporary directory and checks files, messages
// and exit statuses.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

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

std::string Slurp(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, n);
  return s;
}

std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  std::istringstream in(text ? text : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A started regprune: its process and the read ends of its two outputs.
struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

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
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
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
    // REGPRUNE_TEST_WRAPPER, e.g. "/usr/bin/valgrind -q --error-exitcode=99",
    // runs the program under a checker.
    std::vector<std::string> command = Words(std::getenv("REGPRUNE_TEST_WRAPPER"));
    command.push_back(options.binary);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : options.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  return Child{pid, out_pipe[0], err_pipe[0]};
}

RunResult Finish(const Child& child) {
  RunResult r;
  r.out = Slurp(child.out);
  r.err = Slurp(child.err);
  close(child.out);
  close(child.err);
  int wstatus;
  waitpid(child.pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return r;
}

RunResult RunRegprune(const std::vector<std::string>& args, const RunOptions& options = {}) {
  return Finish(Start(args, options));
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

const char kRules[] = R"(match:
  - expstr: 'f\([^)]*\)'
    group_remove: ['(,\s*\d+)']
)";

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/regprune-cli-XXXXXX";
    dir_ = mkdtemp(pattern);
    WriteFile(dir_ / "in.cu", "x f(a, 1, b) y, 2\n");
    WriteFile(dir_ / "rules.yaml", kRules);
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0755);
    fs::remove_all(dir_);
  }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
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

TEST_F(Cli, BadExpressionEndsWithStatusTwoAndWritesNothing) {
  WriteFile(dir_ / "bad.yaml", "match:\n  - expstr: 'a('\n");
  RunResult r = RunRegprune({P("in.cu"), P("out.cu"), P("bad.yaml")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "regexp: Compile(`a(`): missing ): a(\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.cu"));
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
  EXPECT_EQ(r.out, "write file error: open " + P("in.cu") + ": permission denied\n");
  EXPECT_EQ(ReadFile(P("in.cu")), "x f(a, 1, b) y, 2\n");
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
