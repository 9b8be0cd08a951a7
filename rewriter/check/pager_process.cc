#include "pager_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace regprune::check {

int PagerProcess::PipeSink::Write(std::string_view bytes) {
  if (reader_gone_) return 0;
  const int error = sink_.Write(bytes);
  if (error == EPIPE) reader_gone_ = true;
  return error == EPIPE ? 0 : error;
}

common::OutputSink* PagerProcess::Start(const std::string& command) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return nullptr;
  common::FileDescriptor read_end(ends[0]), write_end(ends[1]);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return nullptr;
  posix_spawn_file_actions_adddup2(&actions, read_end.get(), STDIN_FILENO);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t child;
  const int spawned = posix_spawn(&child, "/bin/sh", &actions, nullptr,
                                  const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return nullptr;
  child_ = child;
  // A pager quit early must not end the run by the signal: its write then
  // fails with EPIPE, which the sink takes as the end of what is wanted.
  ::signal(SIGPIPE, SIG_IGN);
  pipe_ = std::move(write_end);
  sink_.emplace(pipe_.get());
  return &*sink_;
}

void PagerProcess::Finish() {
  if (child_ < 0) return;
  sink_.reset();
  (void)pipe_.Close();
  int status;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
}

}  // namespace regprune::check
