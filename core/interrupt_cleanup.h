// InterruptCleanup: what a run leaves behind when a signal ends it. The files being written
// aside (FileReplacement) and the programs started to draw pictures are listed here while
// they exist; the handler that ramivo-cli installs for SIGTERM, SIGINT and SIGHUP kills those
// programs, removes those files, and then ends the process by the same signal with its
// default action, so that whoever started it sees that signal (status 128 + its number in a
// shell).
//
// A signal handler may use only what is safe there: system calls such as unlink, kill and
// raise, and lock-free atomics. The list is therefore one fixed array for the whole process,
// not part of a run's state (a handler reaches nothing else), and a name in it is the owner's
// own string, which the owner keeps unchanged until it takes the name out again. The list is
// changed only inside a CleanupSection, together with the system call that makes the change
// true (creating the file, renaming or removing it, taking a child out before it is reaped).
// Meanwhile the signals wait on that thread, and a handler on another thread waits for the
// section to end, so a handler finds each listed file created and not yet renamed, and each
// listed child not yet reaped, whose number therefore names no other process. A child is
// listed right after it is started; it ends by itself with the thread that started it
// (PR_SET_PDEATHSIG), also where a signal ends the process before it is listed.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace ramivo {

// While one lives, the handler's signals wait on this thread: for a fork, whose child must not
// run the handler (it would remove the parent's files) before it has restored the signals.
class SignalsHeld {
 public:
  SignalsHeld() noexcept;
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

  // In a child forked while this lives, before it runs another program: the handler's
  // signals are set back to their default action (one ignored stays ignored) and the signal
  // mask to what it was before. Only system calls, as a forked child of a process with
  // threads may make.
  void RestoreInChild() const noexcept;

 private:
  sigset_t saved_mask_;
};

// A short stretch in which the list and what it describes change together. Sections do not
// nest. Nothing in one may allocate memory, take a lock or wait: a handler that interrupted the
// holder of that lock on another thread would wait for the section forever.
class CleanupSection {
 public:
  CleanupSection() noexcept;
  ~CleanupSection();
  CleanupSection(const CleanupSection&) = delete;
  CleanupSection& operator=(const CleanupSection&) = delete;

  // Lists the file at `path` for removal; `path` must stay as it is until RemoveTemporary.
  // False where the list is full: that file is then left behind by a signal.
  bool AddTemporary(const char* path) noexcept;
  void RemoveTemporary(const char* path) noexcept;
  // Lists a child to kill; false where the list is full.
  bool AddChild(pid_t child) noexcept;
  void RemoveChild(pid_t child) noexcept;

 private:
  SignalsHeld held_;
};

// Installs the handler for SIGTERM, SIGINT and SIGHUP. A signal that the process was started
// with ignored (nohup, a background job of a shell without job control) stays ignored.
void InstallInterruptCleanup();

}  // namespace ramivo
