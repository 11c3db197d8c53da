// A signal that ends the program (SIGTERM from kill or timeout, SIGINT from Ctrl-C, SIGHUP
// from a closed terminal) removes the files being written aside and ends the programs started
// for pictures, and the program still ends by that signal; SIGKILL, which nothing can handle,
// still ends those programs. First the handler itself in a forked child, then ramivo-cli as a
// user stops it: while it writes a large FILE.json, and while gnuplot draws a long curve.
#include "core/interrupt_cleanup.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/file_replacement.h"
#include "support/test_support.h"

namespace ramivo {
namespace {

using testing::FolderEntries;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kOld = "{\"old\": true}\n";

// Orphans of this process's children become its own children while one lives, so that the
// test can wait for them and see how they ended. Those that have ended are reaped at its end.
class AdoptOrphans {
 public:
  AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~AdoptOrphans() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
};

// Waits for `pid`, this process's child, at most `limit`; its wait status, or -1.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

// Waits until `found` holds, looking every millisecond, at most 30 s and while `pid` runs
// (which is left to be reaped).
bool AwaitWhileRunning(pid_t pid, const std::function<bool()>& found) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (found()) return true;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == pid) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The handlers of a forked child as a user's shell leaves them, whatever the test runner's.
void DefaultSignals() {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
}

// A process with the handler, a file being written aside and a program it started: the signal
// kills the program, removes the file and ends the process by the same signal; the old file
// stays. A signal ignored when the handler is installed stays ignored.
TEST(InterruptCleanup, SignalRemovesTheTemporaryAndKillsTheChild) {
  AdoptOrphans adopt;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    TempDir dir;
    const std::string target = dir.Write("out.json", kOld);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      DefaultSignals();
      InstallInterruptCleanup();
      FileReplacement file(target);
      file.Write("{\"new\"", 6);
      pid_t sleeper;
      {
        const SignalsHeld held;
        sleeper = ::fork();
        if (sleeper == 0) {
          held.RestoreInChild();
          ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
          ::_exit(127);
        }
        CleanupSection section;
        section.AddChild(sleeper);
      }
      if (::write(report[1], &sleeper, sizeof sleeper) != sizeof sleeper) ::_exit(120);
      ::raise(signal);
      ::_exit(121);
    }
    ::close(report[1]);
    pid_t sleeper = -1;
    ASSERT_EQ(::read(report[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    const int sleeper_status = WaitFor(sleeper, std::chrono::seconds(10));
    if (sleeper_status == -1) ::kill(sleeper, SIGKILL);
    ASSERT_NE(sleeper_status, -1) << "the program still runs";
    EXPECT_TRUE(WIFSIGNALED(sleeper_status) && WTERMSIG(sleeper_status) == SIGKILL);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.json"});
    EXPECT_EQ(ReadFile(target), kOld);
  }

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DefaultSignals();
    std::signal(SIGHUP, SIG_IGN);
    InstallInterruptCleanup();
    ::raise(SIGHUP);
    ::_exit(7);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "an ignored SIGHUP ended it";
}

// Starts ramivo-cli with `args` in `folder`, its output thrown away.
pid_t StartCli(const std::string& folder, const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  DefaultSignals();
  if (::chdir(folder.c_str()) != 0) ::_exit(119);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(120);
  if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(121);
  std::vector<char*> argv = {const_cast<char*>(RAMIVO_CLI)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(RAMIVO_CLI, argv.data());
  ::_exit(122);
}

// An AND of 12 ORs of 3 events with names of 84 letters: 3^12 minimal cut sets and as many
// prime implicants, a FILE.json of 1.3 GB that takes a while to write.
std::string ModelOfManySets() {
  const std::string tail(80, 'x');
  auto event = [&](int i, int j) {
    return "E_" + std::to_string(i) + "_" + std::to_string(j) + "_" + tail;
  };
  std::string xml = "<opsa-mef><define-fault-tree name=\"T\"><define-gate name=\"TOP\"><and>";
  for (int i = 0; i < 12; ++i) xml += "<gate name=\"G" + std::to_string(i) + "\"/>";
  xml += "</and></define-gate>";
  for (int i = 0; i < 12; ++i) {
    xml += "<define-gate name=\"G" + std::to_string(i) + "\"><or>";
    for (int j = 0; j < 3; ++j) xml += "<basic-event name=\"" + event(i, j) + "\"/>";
    xml += "</or></define-gate>";
  }
  xml += "</define-fault-tree><model-data>";
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 3; ++j) {
      xml += "<define-basic-event name=\"" + event(i, j) +
             "\"><float value=\"0.1\"/></define-basic-event>";
    }
  }
  return xml + "</model-data></opsa-mef>\n";
}

// Each signal while FILE.json is being written aside: the temporary file goes, the older
// FILE.json stays as it was, and ramivo-cli ends by that signal.
TEST(InterruptCleanup, CliRemovesTheJsonBeingWritten) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    TempDir dir;
    dir.Write("many.xml", ModelOfManySets());
    const std::string json = dir.Write("many.xml.json", kOld);
    const pid_t pid = StartCli(dir.path(), {"--json", "--max-sets", "10000000", "many.xml"});
    ASSERT_GT(pid, 0);
    const bool writing = AwaitWhileRunning(pid, [&] {
      for (const std::string& name : FolderEntries(dir.path())) {
        if (name.rfind(".many.xml.json.", 0) == 0) return true;
      }
      return false;
    });
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(writing) << "ramivo-cli ended before it wrote FILE.json aside";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"many.xml", "many.xml.json"}));
    EXPECT_EQ(ReadFile(json), kOld);
  }
}

// The process of this process's child `parent` that runs `name`, or 0.
pid_t ChildRunning(pid_t parent, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == parent && line.substr(open + 1, close - open - 1) == name) return std::stoi(pid);
  }
  return 0;
}

bool GnuplotInstalled() {
  return std::system("gnuplot --version >/dev/null 2>&1") == 0;
}

// ramivo-cli ended while gnuplot draws a curve of 10^5 points (more than ten seconds of
// gnuplot's time): gnuplot is killed with it, by the handler for SIGTERM and by the system for
// SIGKILL, and does not draw on as an orphan. After SIGTERM no picture is left half made.
TEST(InterruptCleanup, CliEndsGnuplot) {
  if (!GnuplotInstalled()) GTEST_SKIP() << "gnuplot (Debian package gnuplot-nox) is not installed";
  AdoptOrphans adopt;
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(::strsignal(signal));
    TempDir dir;
    dir.Write("s.xml", ReadFile(std::string(RAMIVO_SOURCE_DIR) + "/examples/safety_function.xml"));
    const pid_t pid = StartCli(dir.path(), {"--time-step", "0.0876", "--svg", "s.xml"});
    ASSERT_GT(pid, 0);
    pid_t gnuplot = 0;
    const bool drawing =
        AwaitWhileRunning(pid, [&] { return (gnuplot = ChildRunning(pid, "gnuplot")) != 0; });
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(drawing) << "ramivo-cli ended before it started gnuplot";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    // Orphaned, gnuplot is this process's child now.
    const int gnuplot_status = WaitFor(gnuplot, std::chrono::seconds(10));
    if (gnuplot_status == -1) ::kill(gnuplot, SIGKILL);
    ASSERT_NE(gnuplot_status, -1) << "gnuplot still runs";
    EXPECT_TRUE(WIFSIGNALED(gnuplot_status) && WTERMSIG(gnuplot_status) == SIGKILL);
    if (signal == SIGTERM) {
      EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"s.xml", "s.xml.curve.csv"}));
    }
  }
}

}  // namespace
}  // namespace ramivo
