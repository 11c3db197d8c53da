// The previous report under a rerun: it becomes INPUT.BAK, it is never lost, not even when the
// batch tool is killed at any moment of a large run, and a rerun neither leaves a stray file
// nor removes one of the user's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/family_generator.h"
#include "support/test_support.h"

extern char** environ;

namespace ramivo {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

enum class Ending { kRunsToItsEnd, kMayBeKilled };

// Starts ramivo-cli on `input` with its standard output discarded. A run that may be killed
// skips the leak check of a sanitizer build: killed inside that check at its exit, the
// check's tracer would log that it lost the process, which is no finding.
pid_t StartBatchTool(const std::string& input, Ending ending = Ending::kRunsToItsEnd) {
  std::vector<std::string> environment;
  bool sanitizer_options = false;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
    if (ending == Ending::kMayBeKilled && environment.back().rfind("ASAN_OPTIONS=", 0) == 0) {
      environment.back() += ":detect_leaks=0";  // a later option overrides an earlier one
      sanitizer_options = true;
    }
  }
  if (ending == Ending::kMayBeKilled && !sanitizer_options) {
    environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = {const_cast<char*>(RAMIVO_CLI), const_cast<char*>(input.c_str()),
                             nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, RAMIVO_CLI, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The file's bytes, or nothing when there is no such file.
std::string ContentOf(const std::string& path) {
  return std::filesystem::exists(path) ? ReadFile(path) : std::string();
}

std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The older backup gives way to the previous report; every other file beside the input is
// the user's, whatever its name, and stays as it was.
TEST(PreviousReport, RerunKeepsTheReportAsBackupAndTouchesNoOtherFile) {
  TempDir dir;
  const std::string input = dir.Write("net.txt", "A x NE ANO\n");
  const std::map<std::string, std::string> users_files = {
      {"net.txt.BAK.old", "the user's own file\r\n"},
      {"net.txt.BAK.tmp", "another one\r\n"},
      {"net.txt.BAK~", "and another\r\n"},
  };
  for (const auto& [name, content] : users_files) WriteFile(dir.path() + "/" + name, content);
  WriteFile(input + ".Out", "previous\r\n");
  WriteFile(input + ".BAK", "older\r\n");
  std::set<std::string> expected_files = {"net.txt", "net.txt.Out", "net.txt.BAK"};
  for (const auto& entry : users_files) expected_files.insert(entry.first);

  ASSERT_EQ(WaitFor(StartBatchTool(input)), 0);
  EXPECT_EQ(ReadFile(input + ".BAK"), "previous\r\n");
  EXPECT_EQ(FilesIn(dir.path()), expected_files);
  const std::string report = ReadFile(input + ".Out");
  ASSERT_EQ(WaitFor(StartBatchTool(input)), 0);
  EXPECT_EQ(ReadFile(input + ".BAK"), report);
  EXPECT_EQ(ReadFile(input + ".Out"), report);
  EXPECT_EQ(FilesIn(dir.path()), expected_files);
  for (const auto& [name, content] : users_files) {
    EXPECT_EQ(ReadFile(dir.path() + "/" + name), content) << name;
  }
}

// SIGKILL at random moments of runs with a report of about 10 MB. After each kill the previous
// report is whole under one of its two names and no file of another name was left; the next
// run completes.
TEST(PreviousReport, SurvivesTheBatchToolKilledAtAnyMoment) {
  TempDir dir;
  const std::string input = dir.Write("net.txt", bench::FullStoreFamily());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(WaitFor(StartBatchTool(input)), 0);
  const long run_us = std::max<long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
  const std::string full_report = ReadFile(input + ".Out");

  bench::Random rng(20261212);
  int killed_during_run = 0;
  for (int round = 0; round < 30; ++round) {
    const std::string previous = "previous report of round " + std::to_string(round) + "\r\n";
    WriteFile(input + ".Out", previous);
    WriteFile(input + ".BAK", "older report\r\n");
    // Half of the kills fall into the first 2 ms, where the previous report is moved.
    const long delay_us = round % 2 == 0 ? rng.Below(2000) : rng.Below(static_cast<int>(run_us));
    const pid_t pid = StartBatchTool(input, Ending::kMayBeKilled);
    ASSERT_GT(pid, 0);
    ::usleep(static_cast<useconds_t>(delay_us));
    ::kill(pid, SIGKILL);
    const int status = WaitFor(pid);
    if (WIFSIGNALED(status)) ++killed_during_run;

    const bool kept_as_report = ContentOf(input + ".Out") == previous;
    const bool kept_as_backup = ContentOf(input + ".BAK") == previous;
    EXPECT_TRUE(kept_as_report || kept_as_backup)
        << "round " << round << ", killed after " << delay_us << " us";
    for (const std::string& name : FilesIn(dir.path())) {
      EXPECT_TRUE(name == "net.txt" || name == "net.txt.Out" || name == "net.txt.BAK")
          << "round " << round << " left " << name;
    }

    ASSERT_EQ(WaitFor(StartBatchTool(input)), 0);
    EXPECT_EQ(ReadFile(input + ".Out"), full_report) << "round " << round;
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"net.txt", "net.txt.Out", "net.txt.BAK"}))
        << "round " << round;
  }
  EXPECT_GT(killed_during_run, 8) << "the runs ended before they could be killed";
}

}  // namespace
}  // namespace ramivo
