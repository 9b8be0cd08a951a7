#include "temporary_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

namespace regprune {
namespace {

constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGTERM};
constexpr char kMarker[] = ".regprune-";
constexpr size_t kSuffixLength = 6;
constexpr int kAttempts = 100;

// What the signal handler removes: fixed storage, so the handler needs no
// allocation and never sees a half-written name.
volatile sig_atomic_t removal_armed = 0;
int removal_directory = -1;
char removal_name[NAME_MAX + 1];
struct sigaction previous_actions[std::size(kFatalSignals)];

extern "C" void RemoveTemporaryAndDie(int signal_number) {
  if (removal_armed) ::unlinkat(removal_directory, removal_name, 0);
  // SA_RESETHAND has restored the default action and SA_NODEFER leaves the
  // signal deliverable, so this ends the process as the signal would have.
  ::raise(signal_number);
}

// Installs the handler for each fatal signal a user has not chosen to ignore
// (a run under nohup must still ignore SIGHUP).
void InstallHandlers() {
  struct sigaction action = {};
  action.sa_handler = RemoveTemporaryAndDie;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kFatalSignals) sigaddset(&action.sa_mask, signal_number);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    ::sigaction(kFatalSignals[i], nullptr, &previous_actions[i]);
    if (previous_actions[i].sa_handler != SIG_IGN) ::sigaction(kFatalSignals[i], &action, nullptr);
  }
}

void RestoreHandlers() {
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    ::sigaction(kFatalSignals[i], &previous_actions[i], nullptr);
  }
}

// Holds the fatal signals back for a scope, so the file's existence and the
// handler's record of it change together.
class FatalSignalsHeld {
 public:
  FatalSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : kFatalSignals) sigaddset(&held, signal_number);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~FatalSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

std::string RandomSuffix() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kSuffixLength];
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) * 2654435761u ^
                        static_cast<unsigned long>(::getpid()) << 20;
    for (unsigned char& byte : random) byte = static_cast<unsigned char>(mix >>= 5);
  }
  std::string suffix;
  for (unsigned char byte : random) suffix += kAlphabet[byte % (sizeof kAlphabet - 1)];
  return suffix;
}

}  // namespace

std::string TemporaryNameFor(const std::string& name, const std::string& suffix, size_t limit) {
  const size_t fixed = 1 + std::strlen(kMarker) + suffix.size();
  size_t keep = limit > fixed ? std::min(name.size(), limit - fixed) : 0;
  // Backs off over continuation bytes, so a cut never splits a character.
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  return "." + name.substr(0, keep) + kMarker + suffix;
}

int TemporaryFile::Create(int directory, const std::string& name) {
  InstallHandlers();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string temporary = TemporaryNameFor(name, RandomSuffix(), NAME_MAX);
    FatalSignalsHeld held;
    int fd = ::openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      int error_number = errno;
      RestoreHandlers();
      return error_number;
    }
    fd_ = FileDescriptor(fd);
    directory_ = directory;
    name_ = std::move(temporary);
    original_ = name;
    exists_ = true;
    std::memcpy(removal_name, name_.c_str(), name_.size() + 1);
    removal_directory = directory;
    removal_armed = 1;
    return 0;
  }
  RestoreHandlers();
  return EEXIST;
}

int TemporaryFile::ReplaceOriginal() {
  FatalSignalsHeld held;
  if (::renameat(directory_, name_.c_str(), directory_, original_.c_str()) != 0) return errno;
  exists_ = false;
  removal_armed = 0;
  RestoreHandlers();
  return 0;
}

void TemporaryFile::Remove() {
  FatalSignalsHeld held;
  ::unlinkat(directory_, name_.c_str(), 0);
  exists_ = false;
  removal_armed = 0;
  RestoreHandlers();
}

TemporaryFile::~TemporaryFile() {
  if (exists_) Remove();
}

}  // namespace regprune
