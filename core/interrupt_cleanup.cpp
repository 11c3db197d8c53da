#include "core/interrupt_cleanup.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>

namespace ramivo {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A run writes a few files aside at a time and starts one program at a time; the lists leave
// room for many more.
constexpr int kTemporaries = 64;
constexpr int kChildren = 16;

// The list, read and written only by the holder of `list_lock`: a section, or a handler that
// keeps it until the process has ended.
std::atomic_flag list_lock;  // clear
const char* temporaries[kTemporaries];
pid_t children[kChildren];

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kSignals) sigaddset(&set, signal);
  return set;
}

// The holder is a section on another thread (a section blocks the signals on its own
// thread), which ends soon.
void LockList() noexcept {
  while (list_lock.test_and_set(std::memory_order_acquire)) ::sched_yield();
}

void OnInterrupt(int signal) {
  LockList();  // never released: the process ends here
  for (const pid_t child : children) {
    if (child > 0) ::kill(child, SIGKILL);
  }
  for (const char* path : temporaries) {
    if (path != nullptr) ::unlink(path);
  }
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  ::sigaction(signal, &defaults, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the default action of each of the signals ends
}

}  // namespace

SignalsHeld::SignalsHeld() noexcept {
  const sigset_t signals = HandledSignals();
  ::pthread_sigmask(SIG_BLOCK, &signals, &saved_mask_);
}

SignalsHeld::~SignalsHeld() {
  ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
}

void SignalsHeld::RestoreInChild() const noexcept {
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (const int signal : kSignals) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
      ::sigaction(signal, &defaults, nullptr);
    }
  }
  ::sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
}

// The signals are held first, so that no handler on this thread waits for this section.
CleanupSection::CleanupSection() noexcept {
  LockList();
}

CleanupSection::~CleanupSection() {
  list_lock.clear(std::memory_order_release);
}

bool CleanupSection::AddTemporary(const char* path) noexcept {
  for (const char*& slot : temporaries) {
    if (slot == nullptr) {
      slot = path;
      return true;
    }
  }
  return false;
}

void CleanupSection::RemoveTemporary(const char* path) noexcept {
  for (const char*& slot : temporaries) {
    if (slot == path) slot = nullptr;
  }
}

bool CleanupSection::AddChild(pid_t child) noexcept {
  for (pid_t& slot : children) {
    if (slot == 0) {
      slot = child;
      return true;
    }
  }
  return false;
}

void CleanupSection::RemoveChild(pid_t child) noexcept {
  for (pid_t& slot : children) {
    if (slot == child) slot = 0;
  }
}

void InstallInterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // One handler at a time on a thread: a second signal waits, and the first ends the process.
  action.sa_mask = HandledSignals();
  for (const int signal : kSignals) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace ramivo
