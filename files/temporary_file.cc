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
#include <atomic>
#include <iterator>
#include <mutex>
#include <utility>

namespace files {
namespace {

constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGTERM};
constexpr char kMarker[] = ".regprune-";
constexpr size_t kSuffixLength = 6;
constexpr int kAttempts = 100;

// What the signal handler removes: one slot per temporary file that exists
// (threads may each be writing one), in fixed storage, so the handler needs
// no allocation. A slot's name is written before the slot is marked in use,
// and the mark is taken off before the name changes, so the handler never
// sees a half-written name.
//
// All of it starts as zero bytes, so that the 130 KiB of slots cost a
// program that writes no temporary file nothing at start-up: no constructor
// loop touches every page of them (a slot's directory is read only once it
// is armed).
struct RemovalSlot {
  std::atomic<bool> armed{false};
  int directory = 0;
  char name[NAME_MAX + 1] = {};
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
constinit RemovalSlot removal_slots[kMostTemporaryFiles];
// Other threads go on while the handler runs: one may be about to create
// its file. The handler marks the process as ending, then waits for every
// creation already under way, which a marked slot then names; a creation
// that sees the mark creates nothing.
std::atomic<bool> ending{false};
std::atomic<int> creating{0};
std::mutex slots_mutex;  // taking and giving back slots; never in the handler
bool slot_taken[kMostTemporaryFiles];
size_t slots_in_use = 0;
struct sigaction previous_actions[std::size(kFatalSignals)];

extern "C" void RemoveTemporaryAndDie(int signal_number) {
  ending.store(true);
  while (creating.load() != 0) {
  }
  for (RemovalSlot& slot : removal_slots) {
    if (slot.armed.load(std::memory_order_acquire)) ::unlinkat(slot.directory, slot.name, 0);
  }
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

// A free slot, the handlers installed while any is taken; -1 when all are.
int TakeSlot() {
  const std::lock_guard lock(slots_mutex);
  for (size_t i = 0; i < kMostTemporaryFiles; ++i) {
    if (slot_taken[i]) continue;
    slot_taken[i] = true;
    if (slots_in_use++ == 0) InstallHandlers();
    return static_cast<int>(i);
  }
  return -1;
}

void GiveBackSlot(int slot) {
  removal_slots[slot].armed.store(false, std::memory_order_release);
  const std::lock_guard lock(slots_mutex);
  slot_taken[slot] = false;
  if (--slots_in_use == 0) RestoreHandlers();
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
  while (keep > 0 && keep < name.size() &&
         (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  return "." + name.substr(0, keep) + kMarker + suffix;
}

int TemporaryFile::Create(int directory, const std::string& name) {
  slot_ = TakeSlot();
  if (slot_ < 0) return EMFILE;
  RemovalSlot& slot = removal_slots[slot_];
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string temporary = TemporaryNameFor(name, RandomSuffix(), NAME_MAX);
    // Marked before it is created: a signal that another thread takes may
    // end the process at any moment, and a file must never exist unmarked.
    slot.armed.store(false, std::memory_order_release);
    std::memcpy(slot.name, temporary.c_str(), temporary.size() + 1);
    slot.directory = directory;
    FatalSignalsHeld held;
    slot.armed.store(true, std::memory_order_release);
    creating.fetch_add(1);
    if (ending.load()) {
      // A signal is ending the process on another thread.
      creating.fetch_sub(1);
      for (;;) ::pause();
    }
    int fd = ::openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    creating.fetch_sub(1);
    if (fd < 0) {
      slot.armed.store(false, std::memory_order_release);
      if (errno == EEXIST) continue;
      int error_number = errno;
      GiveBackSlot(slot_);
      slot_ = -1;
      return error_number;
    }
    fd_ = common::FileDescriptor(fd);
    directory_ = directory;
    name_ = std::move(temporary);
    original_ = name;
    exists_ = true;
    return 0;
  }
  GiveBackSlot(slot_);
  slot_ = -1;
  return EEXIST;
}

int TemporaryFile::ReplaceOriginal() {
  FatalSignalsHeld held;
  if (::renameat(directory_, name_.c_str(), directory_, original_.c_str()) != 0) return errno;
  exists_ = false;
  GiveBackSlot(slot_);
  slot_ = -1;
  return 0;
}

void TemporaryFile::Remove() {
  FatalSignalsHeld held;
  ::unlinkat(directory_, name_.c_str(), 0);
  exists_ = false;
  GiveBackSlot(slot_);
  slot_ = -1;
}

TemporaryFile::~TemporaryFile() {
  if (exists_) Remove();
}

}  // namespace files
