#include "exports/svg_render.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_replacement.h"
#include "core/interrupt_cleanup.h"
#include "core/text_file.h"

namespace ramivo {

namespace {

IoError CannotRender(const std::string& svg_path, const std::string& why) {
  return IoError("Cannot render file \"" + svg_path + "\". " + why);
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Writes the input into `fd`, a file in memory, and goes back to its start: the program's
// standard input. Unlike a pipe it needs no writer while the program runs, and one ending early
// cannot raise SIGPIPE here.
void WriteDrawing(int fd, std::string_view text, const std::string& svg_path) {
  while (!text.empty()) {
    ssize_t done = ::write(fd, text.data(), text.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      throw CannotRender(svg_path, std::strerror(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(done));
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) throw CannotRender(svg_path, std::strerror(errno));
}

// Whether the picture in `fd` ends with its closing tag. `dot` (or gnuplot) writes through a buffer
// and may exit with status 0 though the last write of it failed (a full disk).
bool PictureComplete(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || info.st_size <= 0) return false;
  char tail[64];
  const off_t from = std::max<off_t>(0, info.st_size - static_cast<off_t>(sizeof tail));
  ssize_t got = ::pread(fd, tail, sizeof tail, from);
  if (got <= 0) return false;
  std::string_view text(tail, static_cast<std::size_t>(got));
  while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) text.remove_suffix(1);
  return text.ends_with("</svg>");
}

// Where `program` is found on the PATH (the system's folders where there is none): the first
// folder that holds it as a file that may be run; empty where none does. Looked up here, as
// the child may only make system calls.
std::string FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    const std::string file =
        (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
    struct stat info;
    if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(file.c_str(), X_OK) == 0) {
      return file;
    }
    if (colon == std::string_view::npos) return {};
    folders.remove_prefix(colon + 1);
  }
}

// Puts the descriptor `fd` at `target`, open across exec. In the child: system calls only.
bool PlaceAt(int fd, int target) {
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

// A program started: its process (-1 where none could be made), and the error that kept it
// from running (0 where it runs).
struct Started {
  pid_t child = -1;
  int error = 0;
};

// Starts `file` with `argv`, `input` on its standard input and `output` on its standard
// output, and lists it for the handler of core/interrupt_cleanup.h. A process made but unable
// to run the program ends at once and is left to be reaped.
Started Start(const std::string& file, const std::vector<char*>& argv, int input, int output) {
  // The child reports here why it could not run the program; the pipe closes at exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
  Descriptor from_child(report[0]);
  const pid_t parent = ::getpid();
  Started started;
  {
    // The handler's signals wait until the child has restored them, and the parent has
    // listed it.
    const SignalsHeld held;
    started.child = ::fork();
    if (started.child == 0) {
      // A copy of a process with threads: only system calls from here on.
      held.RestoreInChild();
      // ramivo-cli ignores SIGXFSZ to report a file size limit as an error, and an ignored
      // signal stays ignored across exec: the program gets it back, so that it ends at the
      // limit instead of exiting with a picture cut short.
      struct sigaction defaults {};
      defaults.sa_handler = SIG_DFL;
      ::sigaction(SIGXFSZ, &defaults, nullptr);
      // The program ends with ramivo-cli, also where nothing can clean up after it (SIGKILL),
      // and does not start where ramivo-cli has ended already.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      int error = ECHILD;
      if (::getppid() == parent) {
        if (output == STDIN_FILENO) output = ::fcntl(output, F_DUPFD_CLOEXEC, 3);
        if (output >= 0 && PlaceAt(input, STDIN_FILENO) && PlaceAt(output, STDOUT_FILENO)) {
          ::execv(file.c_str(), argv.data());
        }
        error = errno;
      }
      while (::write(report[1], &error, sizeof error) < 0 && errno == EINTR) {
      }
      ::_exit(127);
    }
    if (started.child < 0) {
      started.error = errno;
    } else {
      CleanupSection section;
      section.AddChild(started.child);
    }
  }
  ::close(report[1]);
  if (started.child < 0) return started;
  int error = 0;
  ssize_t got;
  while ((got = ::read(from_child.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof error)) started.error = error;
  return started;
}

// Whether the child ends within `limit`; it is not reaped. With a descriptor of the process
// the wait ends as the child does; without one (an older kernel) it looks every 5 ms.
bool EndsWithin(pid_t child, std::chrono::steady_clock::duration limit) {
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + limit;
  auto left_ms = [&] {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1 << 30));
  };
#ifdef SYS_pidfd_open
  Descriptor process(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  if (process.get() >= 0) {
    while (true) {
      struct pollfd ended = {process.get(), POLLIN, 0};
      const int wait = left_ms();
      const int ready = ::poll(&ended, 1, wait);
      if (ready > 0) return true;
      if (ready == 0 && wait == 0) return false;
      if (ready < 0 && errno != EINTR) break;
    }
  }
#endif
  while (true) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == child) {
      return true;
    }
    if (left_ms() == 0) return false;
    const struct timespec pause = {0, 5'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

// "10 s", "0.5 s".
std::string Seconds(std::chrono::steady_clock::duration time) {
  std::string text = std::to_string(std::chrono::duration<double>(time).count());
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text + " s";
}

// Runs `program` (found on the PATH, shown in messages as `who`) with `argv`, the input on
// its standard input and the picture from its standard output, and puts the picture in
// place when it is complete. A program still running after `time_limit` is killed.
void Render(const char* program, std::vector<std::string> argv_text, const std::string& who,
            std::string_view input_text, const std::string& svg_path,
            std::chrono::steady_clock::duration time_limit) {
  FileReplacement picture(svg_path);
  Descriptor input(::memfd_create("ramivo-drawing", MFD_CLOEXEC));
  if (input.get() < 0) throw CannotRender(svg_path, std::strerror(errno));
  WriteDrawing(input.get(), input_text, svg_path);

  // The program reads its input from its standard input and writes the picture to its
  // standard output, the replacement's temporary file: it opens no path of its own, so no
  // file name reaches it and none is read as an option.
  const std::string file = FindOnPath(program);
  if (file.empty()) {
    throw CannotRender(svg_path, who + " cannot be run: " + std::strerror(ENOENT));
  }
  std::vector<char*> argv;
  for (std::string& argument : argv_text) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const Started started = Start(file, argv, input.get(), picture.descriptor());
  if (started.child < 0) {
    throw CannotRender(svg_path, who + " cannot be run: " + std::strerror(started.error));
  }
  const bool in_time = started.error == 0 && EndsWithin(started.child, time_limit);
  if (!in_time) ::kill(started.child, SIGKILL);
  {
    // Out of the list before it is reaped: until then its number is no other process's.
    CleanupSection section;
    section.RemoveChild(started.child);
  }
  int status;
  while (::waitpid(started.child, &status, 0) < 0) {
    if (errno != EINTR) throw CannotRender(svg_path, std::strerror(errno));
  }
  if (started.error != 0) {
    throw CannotRender(svg_path, who + " cannot be run: " + std::strerror(started.error));
  }
  if (!in_time) {
    throw CannotRender(svg_path,
                       who + " was ended: it took longer than " + Seconds(time_limit) + ".");
  }
  if (WIFSIGNALED(status)) {
    throw CannotRender(svg_path, who + " was ended by signal " + std::to_string(WTERMSIG(status)) +
                                     " (" + ::strsignal(WTERMSIG(status)) + ").");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw CannotRender(
        svg_path, who + " failed with exit status " + std::to_string(WEXITSTATUS(status)) + ".");
  }
  if (!PictureComplete(picture.descriptor())) {
    throw CannotRender(svg_path, who + " wrote an incomplete picture.");
  }
  picture.Commit();
}

}  // namespace

void RenderSvg(std::string_view dot_text, const std::string& svg_path,
               std::chrono::steady_clock::duration time_limit) {
  Render("dot", {"dot", "-Tsvg"}, "Graphviz's dot", dot_text, svg_path, time_limit);
}

void RenderPlotSvg(std::string_view gnuplot_script, const std::string& svg_path,
                   std::chrono::steady_clock::duration time_limit) {
  Render("gnuplot", {"gnuplot"}, "gnuplot", gnuplot_script, svg_path, time_limit);
}

}  // namespace ramivo
