/*
 * Starts a child process wired to pipes for its standard streams, then drives those pipes until
 * the child ends. StartProgram makes close-on-exec pipes and builds the argument and environment
 * arrays before fork. The child redirects its streams and execs, while the parent keeps its own
 * pipe ends in a RunningProgram. Finish takes that value once: it polls all three pipes in one
 * loop, writing the input in nonblocking pieces and collecting or forwarding output until every
 * pipe is closed. It then reaps the child with wait4 for its status and peak memory; RunProgram
 * simply chains the two.
 */
#include "testing/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace common::testing {

namespace {

// O_CLOEXEC keeps the parent's copies of every pipe end out of the exec'd child; the dup2 copies
// on 0, 1 and 2 drop the flag, so only those survive exec.
void MakePipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) {
    std::perror("pipe2");
    std::abort();
  }
}

// Setting -1 also takes the stream out of the poll loop, since poll ignores negative descriptors.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

RunningProgram StartProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
  // The input pipe stays at -1 when no input is given, so the child keeps the test's own standard
  // input.
  int in_pipe[2] = {-1, -1}, out_pipe[2], err_pipe[2];
  if (options.input) MakePipe(in_pipe);
  MakePipe(out_pipe);
  MakePipe(err_pipe);
  // Everything the child needs is built before fork: after it, only calls
  // that are safe in a child of a threaded process.
  std::vector<char*> args;
  // exec takes char*, not const; the pointers stay valid in the child because fork copies the
  // caller's strings with everything else.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  if (options.environment) {
    for (const std::string& e : *options.environment) env.push_back(const_cast<char*>(e.c_str()));
    // exec needs a null-terminated array; the environment array is only built, and used, when an
    // environment is given.
    env.push_back(nullptr);
  }
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::abort();
  }
  if (pid == 0) {
    if (options.input) dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    // A bad directory ends the child with 125, apart from the 127 of a failed exec.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(125);
    // before_exec runs after the redirections, so anything it writes reaches the test's pipes.
    if (options.before_exec) options.before_exec();
    if (options.environment) {
      execvpe(args[0], args.data(), env.data());
    } else {
      execvp(args[0], args.data());
    }
    // Reached only when exec fails; _exit skips atexit handlers and the flushing of stdio buffers
    // copied from the parent.
    _exit(127);
  }
  RunningProgram program;
  program.pid = pid;
  if (options.input) {
    // The parent must close the child's ends, or reads would never see end of file after the child
    // exits.
    close(in_pipe[0]);
    program.in = in_pipe[1];
    program.input = *options.input;
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  program.out = out_pipe[0];
  program.err = err_pipe[0];
  program.on_output = options.on_output;
  return program;
}

ProgramRun Finish(RunningProgram program) {
  ProgramRun run;
  // One loop over all three pipes, so that neither side waits on a full pipe
  // the other does not drain.
  size_t written = 0;
  // Empty input is closed at once, so the child reads end of file without a zero-length write.
  if (program.in >= 0 && program.input.empty()) CloseIfOpen(program.in);
  // Nonblocking, so a write after poll reports room takes only what fits and never stalls the
  // loop.
  if (program.in >= 0) fcntl(program.in, F_SETFL, O_NONBLOCK);
  // A child that stops reading must not end the test with SIGPIPE.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  // The previous handler is kept and put back after the loop.
  sigaction(SIGPIPE, &ignore, &previous);
  char buffer[1 << 16];
  while (program.in >= 0 || program.out >= 0 || program.err >= 0) {
    // A closed stream's entry is -1 and poll skips it, so the array need not be rebuilt as streams
    // end.
    pollfd fds[3] = {{program.in, POLLOUT, 0}, {program.out, POLLIN, 0}, {program.err, POLLIN, 0}};
    // Any poll error other than EINTR leaves the loop early and goes on to reap the child.
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) {
      const ssize_t n = write(program.in, program.input.data() + written, program.input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // EAGAIN means the pipe filled after poll; the rest goes in a later round. A child that
      // closed its input makes write fail with EPIPE, which closes the pipe.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == program.input.size()) {
        CloseIfOpen(program.in);
      }
    }
    for (int i : {1, 2}) {
      if (fds[i].revents == 0) continue;
      int& fd = i == 1 ? program.out : program.err;
      // A read of 0 is end of file and a negative one an error; either closes that stream.
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        CloseIfOpen(fd);
      } else if (i == 1 && program.on_output) {
        program.on_output(std::string_view(buffer, static_cast<size_t>(n)));
      } else {
        (i == 1 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  struct rusage usage {};
  // Besides the status, wait4 fills in the child's resource usage.
  while (wait4(program.pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // A child ended by SIGTERM (15) gets 143, as a shell reports it.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // ru_maxrss is in kilobytes on Linux; 2048 becomes 2097152 bytes.
  run.peak_memory = static_cast<long long>(usage.ru_maxrss) * 1024;
  program.pid = -1;
  return run;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  // Extraction skips any run of white space: "a  b\tc" gives a, b and c, and empty or blank text
  // gives no words.
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> environment;
  // The name keeps its '=', so "PATH=" never matches "PATHX=". Text without '=' gets an empty
  // name, since npos + 1 wraps to 0.
  auto name_of = [](std::string_view setting) { return setting.substr(0, setting.find('=') + 1); };
  // Entries keep environ's order, and the settings are appended after them. With HOME=/h and
  // PATH=/p set and settings {HOME=/x}, the result is PATH=/p, HOME=/x.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view name = name_of(*e);
    bool replaced = false;
    for (const std::string& s : settings) replaced = replaced || name_of(s) == name;
    if (!replaced) environment.emplace_back(*e);
  }
  environment.insert(environment.end(), settings.begin(), settings.end());
  return environment;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
  return Finish(StartProgram(argv, options));
}

std::optional<std::string> WhyAddressSpaceLimitsDoNotApply() {
#if defined(__SANITIZE_ADDRESS__)
  return "AddressSanitizer reserves more address space than any limit allows";
#elif defined(__SANITIZE_THREAD__)
  return "ThreadSanitizer reserves more address space than any limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return "AddressSanitizer reserves more address space than any limit allows";
#endif
#endif
  // A value of only spaces and tabs counts as no wrapper.
  const char* wrapper = std::getenv("REGPRUNE_TEST_WRAPPER");
  if (wrapper != nullptr && std::string_view(wrapper).find_first_not_of(" \t") != std::string_view::npos) {
    return "the checker in REGPRUNE_TEST_WRAPPER needs address space of its own";
  }
  return std::nullopt;
}

}  // namespace common::testing
