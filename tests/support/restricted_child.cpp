#include "support/restricted_child.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace ramivo::testing {

namespace {

using ::testing::TestPartResult;

// One result of the child as it crosses the pipe.
struct Result {
  int type;
  int line;
  std::string file;
  std::string message;
};

void Append(std::string& out, const std::string& text) {
  out += std::to_string(text.size()) + ":" + text;
}

std::string Encode(const Result& result) {
  std::string out = std::to_string(result.type) + " " + std::to_string(result.line) + " ";
  Append(out, result.file);
  Append(out, result.message);
  return out;
}

// Reads the results back; a record cut off (the child died while writing) ends the list.
std::vector<Result> Decode(const std::string& bytes) {
  std::vector<Result> results;
  std::size_t at = 0;
  auto number = [&](char end, long& value) {
    std::size_t stop = bytes.find(end, at);
    if (stop == std::string::npos) return false;
    value = std::stol(bytes.substr(at, stop - at));
    at = stop + 1;
    return true;
  };
  auto text = [&](std::string& value) {
    long size;
    if (!number(':', size) || at + static_cast<std::size_t>(size) > bytes.size()) return false;
    value = bytes.substr(at, static_cast<std::size_t>(size));
    at += static_cast<std::size_t>(size);
    return true;
  };
  while (at < bytes.size()) {
    long type, line;
    Result result;
    if (!number(' ', type) || !number(' ', line) || !text(result.file) || !text(result.message))
      break;
    result.type = static_cast<int>(type);
    result.line = static_cast<int>(line);
    results.push_back(std::move(result));
  }
  return results;
}

// Empty when the restriction holds now, else why it cannot.
std::string Apply(const Restriction& restriction) {
  if (restriction.unprivileged && ::geteuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
        ::setuid(kUnprivilegedId) != 0) {
      return "cannot become user " + std::to_string(kUnprivilegedId) + ": " + std::strerror(errno);
    }
  }
  if (restriction.file_size_limit) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < *restriction.file_size_limit) {
      return "the hard file size limit is below " + std::to_string(*restriction.file_size_limit);
    }
    limit.rlim_cur = *restriction.file_size_limit;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return std::string("cannot limit the file size: ") + std::strerror(errno);
    }
  }
  return "";
}

// The child's part: never returns.
[[noreturn]] void RunChild(const Restriction& restriction, const std::function<void()>& body,
                           int out) {
  std::vector<Result> results;
  std::string cannot = Apply(restriction);
  if (!cannot.empty()) {
    results.push_back({TestPartResult::kSkip, 0, "", cannot});
  } else {
    ::testing::TestPartResultArray reported;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &reported);
      try {
        body();
      } catch (const std::exception& error) {
        ADD_FAILURE() << "exception left the child's body: " << error.what();
      } catch (...) {
        ADD_FAILURE() << "exception of an unknown type left the child's body";
      }
    }
    for (int i = 0; i < reported.size(); ++i) {
      const TestPartResult& part = reported.GetTestPartResult(i);
      results.push_back({part.type(), part.line_number(),
                         part.file_name() != nullptr ? part.file_name() : "", part.message()});
    }
  }
  std::string bytes;
  for (const Result& result : results) bytes += Encode(result);
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t wrote = ::write(out, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) ::_exit(3);
    done += static_cast<std::size_t>(wrote);
  }
  // Without running the test program's exit handlers or flushing its copied buffers.
  ::_exit(0);
}

}  // namespace

void RunRestricted(const Restriction& restriction, const std::function<void()>& body) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0) << std::strerror(errno);
  std::fflush(nullptr);  // nothing buffered is written twice
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    RunChild(restriction, body, pipe_ends[1]);
  }
  ::close(pipe_ends[1]);
  if (child < 0) {
    ::close(pipe_ends[0]);
    FAIL() << "fork: " << std::strerror(errno);
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  std::string skipped;
  for (const Result& result : Decode(bytes)) {
    switch (result.type) {
      case TestPartResult::kSkip:
        skipped = result.message;
        break;
      case TestPartResult::kNonFatalFailure:
      case TestPartResult::kFatalFailure:
        if (result.file.empty()) {
          ADD_FAILURE() << "in the child: " << result.message;
        } else {
          ADD_FAILURE_AT(result.file.c_str(), result.line) << "in the child: " << result.message;
        }
        break;
      default:
        break;
    }
  }
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "the child was ended by signal " << WTERMSIG(status) << " ("
                  << ::strsignal(WTERMSIG(status)) << ")";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the child could not send its results back (exit status "
                  << WEXITSTATUS(status) << ")";
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

void LiftFileSizeLimit() {
  rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace ramivo::testing
