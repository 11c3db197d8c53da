#include "cli/batch_tool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace ramivo {
namespace {

using testing::BatchOutcome;
using testing::ReadFile;
using testing::RunBatchCaptured;
using testing::TempDir;

const std::string kReports = std::string(RAMIVO_TEST_DATA) + "/reports/";

constexpr const char* kSuccess = "Výpočet úspěšně ukončen";
constexpr const char* kFormal = "Warning: Formalní chyby v zadání BDD. Výpočet končí.";
constexpr const char* kStructure =
    "Warning: Struktura BDD neumožňuje provést zadání. Výpočet končí.";
constexpr const char* kNoPath = "Warning: Žádná cesta nevede k hledanému konci. Výpočet končí.";
constexpr const char* kEmpty = "Warning: Vstupni soubor je prázdný. Výpočet končí.";
constexpr const char* kNotCountedErrors = "Paths: not counted, the description has errors";

// The bundled inputs, each with what ramivo-cli prints for it: the line of --count, then the
// run's message lines.
struct ExpectedRun {
  const char* name;  // reports/<name>.txt; reports/<name>.expected is its whole report
  const char* count_line;
  std::vector<const char*> messages;
};

const ExpectedRun kExpectedRuns[] = {
    {"start_mid_hi", "Paths: sought 3, other 2, dead 0", {kSuccess}},
    {"eight_findings", kNotCountedErrors, {kFormal, kStructure}},
    {"root_no", "Paths: sought 3, other 3, dead 0", {kSuccess}},
    {"long_products", "Paths: sought 4, other 4, dead 0", {kSuccess}},
    {"cycle", "Paths: not counted, a cycle", {kStructure}},
    {"no_start", "Paths: not counted, no start node", {kNoPath}},
    {"empty", kNotCountedErrors, {kEmpty}},
    {"mixed_errors", kNotCountedErrors, {kFormal, kStructure}},
};

// Whole reports of the real program, byte for byte, for the bundled inputs: one process over
// all of them, without options and with every option that adds to a run (--svg needs
// Graphviz, and draws from the same file as --dot). The options leave each report as it is.
TEST(BatchTool, ReportsMatchExpectedFiles) {
  struct Way {
    const char* label;
    std::vector<std::string> options;
    bool counts;
  };
  const Way ways[] = {
      {"without options", {}, false},
      {"with --count --dot --pla", {"--count", "--dot", "--pla"}, true},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.label);
    TempDir dir;
    std::string command = "'" + std::string(RAMIVO_CLI) + "'";
    for (const std::string& option : way.options) command += " " + option;
    std::string out;
    for (const ExpectedRun& run : kExpectedRuns) {
      std::string input = dir.path() + "/" + run.name + ".txt";
      std::filesystem::copy_file(kReports + run.name + ".txt", input);
      command += " '" + input + "'";
      if (way.counts) out += std::string(run.count_line) + "\n";
      for (const char* message : run.messages) out += std::string(message) + "\n";
    }
    int status = std::system(
        (command + " > '" + dir.path() + "/stdout' 2> '" + dir.path() + "/stderr'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    for (const ExpectedRun& run : kExpectedRuns) {
      EXPECT_EQ(ReadFile(dir.path() + "/" + run.name + ".txt.Out"),
                ReadFile(kReports + run.name + ".expected"))
          << run.name;
    }
    EXPECT_EQ(ReadFile(dir.path() + "/stdout"), out);
    EXPECT_EQ(ReadFile(dir.path() + "/stderr"), "");
  }
}

TEST(BatchTool, ExitStatus) {
  TempDir dir;
  std::string good = dir.Write("good.txt", "A x NE ANO\n");
  std::string bad = dir.Write("bad.txt", "A x NE\n");
  std::string missing = dir.path() + "/missing.txt";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int status;
    bool usage_on_out, usage_on_err;
  };
  const Case cases[] = {
      {"every run succeeds", {good, good}, 0, false, false},
      {"a description fails", {good, bad, good}, 1, false, false},
      {"an I/O error wins over a failed description", {bad, missing, good}, 2, false, false},
      {"help", {"--help"}, 0, true, false},
      {"no file", {}, 2, false, true},
      {"unknown option", {"--frobnicate", good}, 2, false, false},
      {"empty file name", {""}, 2, false, false},
      {"version", {"--version"}, 0, false, false},
      {"an option after -- is a file", {"--", "--count"}, 2, false, false},
  };
  for (const Case& c : cases) {
    BatchOutcome outcome = RunBatchCaptured(c.args);
    EXPECT_EQ(outcome.status, c.status) << c.label;
    EXPECT_EQ(outcome.out.find("Usage: ramivo-cli") != std::string::npos, c.usage_on_out)
        << c.label;
    EXPECT_EQ(outcome.err.find("Usage: ramivo-cli") != std::string::npos, c.usage_on_err)
        << c.label;
  }
}

// Bad arguments name the fault in one line and point to --help, as command-line tools do.
TEST(BatchTool, UnknownOptionsAndVersion) {
  const std::string hint = "Try 'ramivo-cli --help' for more information.\n";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string out, err;
  };
  const Case cases[] = {
      {"long option", {"--x", "f"}, "", "ramivo-cli: unrecognized option '--x'\n" + hint},
      {"after the file",
       {"f", "--frobnicate"},
       "",
       "ramivo-cli: unrecognized option '--frobnicate'\n" + hint},
      {"short option", {"-q"}, "", "ramivo-cli: unrecognized option '-q'\n" + hint},
      {"version", {"--version"}, "ramivo-cli " RAMIVO_VERSION "\n", ""},
  };
  for (const Case& c : cases) {
    BatchOutcome outcome = RunBatchCaptured(c.args);
    EXPECT_EQ(outcome.out, c.out) << c.label;
    EXPECT_EQ(outcome.err, c.err) << c.label;
  }
}

TEST(BatchTool, IoErrorGoesToStandardErrorAndTheNextFileRuns) {
  TempDir dir;
  std::string missing = dir.path() + "/missing.txt";
  std::string good = dir.Write("good.txt", "A x NE ANO\n");
  BatchOutcome outcome = RunBatchCaptured({"--", missing, good});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "Cannot open file \"" + missing + "\". No such file or directory\n");
  EXPECT_EQ(outcome.out, "Výpočet úspěšně ukončen\n");
  EXPECT_TRUE(std::filesystem::exists(good + ".Out"));
}

// A model or a probability file that comes through a pipe (a shell's <(...), /dev/stdin) or
// a FIFO is read once, as a file is; a description cannot be, as its report goes beside it.
TEST(BatchTool, ModelsAndProbabilityFilesAreReadOnceFromPipesAndFifos) {
  TempDir dir;
  const std::string model =
      "<opsa-mef><define-fault-tree name=\"t\"><define-gate name=\"top\"><or>"
      "<basic-event name=\"a\"/><basic-event name=\"b\"/></or></define-gate>"
      "</define-fault-tree><model-data>"
      "<define-basic-event name=\"a\"><float value=\"0.5\"/></define-basic-event>"
      "<define-basic-event name=\"b\"><float value=\"0.5\"/></define-basic-event>"
      "</model-data></opsa-mef>\n";
  const std::string mef_values =
      "<opsa-mef><model-data><define-basic-event name=\"x\"><float value=\"0.25\"/>"
      "</define-basic-event></model-data></opsa-mef>\n";
  const std::string description = dir.Write("d.txt", "A x NE ANO\n");
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  enum Role { kModel, kProbabilities, kDescription };
  struct Case {
    const char* label;
    Role role;  // of the stream in the command
    std::string content;
    bool through_fifo;
    int status;
    std::string out, err;  // "STREAM" stands for the stream's name
  };
  const std::string model_line = "Probability: sought 0.75, other 0.25, dead 0\n";
  const std::string description_lines =
      std::string("Probability: sought 0.25, other 0.75, dead 0\n") + kSuccess + "\n";
  const Case cases[] = {
      {"a model through a pipe", kModel, model, false, 0, model_line, ""},
      {"a model through a FIFO", kModel, model, true, 0, model_line, ""},
      {"a probability file through a pipe", kProbabilities, "x 0.25\n", false, 0, description_lines,
       ""},
      {"MEF values through a FIFO", kProbabilities, mef_values, true, 0, description_lines, ""},
      {"a description through a pipe", kDescription, "A x NE ANO\n", false, 2, "",
       "ramivo-cli: STREAM: a description must be a regular file\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    const testing::StreamWriter stream =
        test.through_fifo ? testing::StreamWriter(fifo, test.content, std::chrono::milliseconds(50))
                          : testing::StreamWriter(test.content, std::chrono::milliseconds(50));
    std::vector<std::string> args = {stream.path()};
    if (test.role == kProbabilities) args = {"--prob", stream.path(), description};
    const BatchOutcome outcome = RunBatchCaptured(args);
    EXPECT_EQ(outcome.status, test.status);
    EXPECT_EQ(outcome.out, test.out);
    std::string err = test.err;
    if (const std::size_t at = err.find("STREAM"); at != std::string::npos) {
      err.replace(at, 6, stream.path());
    }
    EXPECT_EQ(outcome.err, err);
  }
  // A FIFO that nothing writes (it could be a further file of the compared model) is waited
  // for a bounded time, then refused: the run does not hang.
  const BatchOutcome waiting = RunBatchCaptured({"--equivalent", dir.Write("m.xml", model), fifo});
  EXPECT_EQ(waiting.status, 2);
  EXPECT_EQ(waiting.err,
            "Cannot read file \"" + fifo + "\". Nothing came through it within 10 s\n");
}

// Under a user's file size limit (ulimit -f) the program reports the write that failed and
// exits 2; it is not ended by the signal the limit raises.
TEST(BatchTool, FileSizeLimitIsAnIoError) {
  TempDir dir;
  const std::string input = dir.Write("net.txt", "A x NE ANO\n");
  const std::string err = dir.path() + "/err";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const struct rlimit limit = {100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);
    if (std::freopen(err.c_str(), "w", stderr) == nullptr) ::_exit(120);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(121);
    ::execl(RAMIVO_CLI, RAMIVO_CLI, input.c_str(), static_cast<char*>(nullptr));
    ::_exit(122);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadFile(err), "Cannot write file \"" + input + ".Out\". File too large\n");
}

// Runs ramivo-cli with `args` in `folder` under a limit of `mib` MiB of address space, its
// standard output and error to the files `out` and `err`; gives waitpid's status, or -1.
int RunUnderAddressLimit(const std::vector<std::string>& args, int mib, const std::string& folder,
                         const std::string& out, const std::string& err) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const rlim_t bytes = static_cast<rlim_t>(mib) << 20;
    const struct rlimit limit = {bytes, bytes};
    if (::chdir(folder.c_str()) != 0) ::_exit(119);
    if (std::freopen(err.c_str(), "w", stderr) == nullptr) ::_exit(120);
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) ::_exit(121);
    std::vector<char*> argv = {const_cast<char*>(RAMIVO_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::setrlimit(RLIMIT_AS, &limit);
    ::execv(RAMIVO_CLI, argv.data());
    ::_exit(122);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

// Under a limit on the address space (ulimit -v) the program either finishes or reports
// "out of memory" with status 2, at any limit at which it can start at all: neither memory
// refused (std::bad_alloc) nor a thread the system cannot start ends it by abort, and nothing
// written aside is left behind. A description with its JSON, an MEF model whose importance
// and lists start helper threads, and one whose trials run on every core.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAMIVO_TEST_SANITIZED 1
#endif
#endif
TEST(BatchTool, MemoryRefusedIsReportedNotAborted) {
#if defined(__SANITIZE_ADDRESS__) || defined(RAMIVO_TEST_SANITIZED)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#else
  TempDir dir;
  const std::string examples = std::string(RAMIVO_SOURCE_DIR) + "/examples/";
  for (const char* name :
       {"two_trains.txt", "two_trains.prob", "two_trains.xml", "safety_function.xml"}) {
    std::filesystem::copy_file(examples + name, dir.path() + "/" + name);
  }
  const std::vector<std::string> runs[] = {
      {"--json", "--prob", "two_trains.prob", "two_trains.txt"},
      {"--json", "two_trains.xml"},
      {"--json", "--uncertainty", "1000", "safety_function.xml"},
  };
  const std::string err = dir.path() + "/err";
  bool reported = false;
  for (const std::vector<std::string>& run : runs) {
    for (const int mib : {5, 6, 7, 8, 10, 12, 16, 24, 48}) {
      SCOPED_TRACE(run.back() + " under " + std::to_string(mib) + " MiB");
      // An earlier run's file, which a run that ends without memory must not leave.
      const std::string json = dir.path() + "/" + run.back() + ".json";
      testing::WriteFile(json, "old");
      const int status = RunUnderAddressLimit(run, mib, dir.path(), "/dev/null", err);
      ASSERT_NE(status, -1);
      // Below the size of the program itself the system cannot even start it.
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV && mib <= 6) continue;
      ASSERT_TRUE(WIFEXITED(status))
          << "ended by signal " << WTERMSIG(status) << ": " << ReadFile(err);
      ASSERT_NE(WEXITSTATUS(status), 122) << "could not start the program";
      if (WEXITSTATUS(status) == 0) {
        EXPECT_EQ(ReadFile(err), "");
        EXPECT_NE(ReadFile(json), "old");
      } else {
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_EQ(ReadFile(err), "ramivo-cli: out of memory\n");
        EXPECT_FALSE(std::filesystem::exists(json)) << "an earlier run's FILE.json is left";
        reported = true;
      }
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
      }
    }
  }
  // The smallest limits refuse some memory: the report, not only the runs that finish, is seen.
  EXPECT_TRUE(reported);
#endif
}

// An OR of the pairs ai and bi, i < 16, with every a before every b: about 2^17 BDD nodes.
std::string ModelOfManyBddNodes() {
  constexpr int kPairs = 16;
  std::string order, pairs, data;
  for (const char side : {'a', 'b'}) {
    for (int i = 0; i < kPairs; ++i) {
      const std::string name = side + std::to_string(i);
      order += "<basic-event name=\"" + name + "\"/>";
      data +=
          "<define-basic-event name=\"" + name + "\"><float value=\"0.1\"/></define-basic-event>";
    }
  }
  for (int i = 0; i < kPairs; ++i) {
    pairs += "<and><basic-event name=\"a" + std::to_string(i) + "\"/><basic-event name=\"b" +
             std::to_string(i) + "\"/></and>";
  }
  return "<opsa-mef><define-fault-tree name=\"T\"><define-gate name=\"TOP\"><or><gate "
         "name=\"ORDER\"/><gate name=\"PAIRS\"/></or></define-gate><define-gate "
         "name=\"ORDER\"><and>" +
         order + "</and></define-gate><define-gate name=\"PAIRS\"><or>" + pairs +
         "</or></define-gate></define-fault-tree><model-data>" + data +
         "</model-data></opsa-mef>\n";
}

// Memory refused inside BuDDy, as its node table or its operator caches grow, ends ramivo-cli
// with "out of memory" and status 2, for the probabilities and for --equivalent alike: it was
// reported as the node cap of 4194304 (status 3), which this BDD is far below, or ended the
// program by SIGSEGV as BuDDy was ended after a cache it could not grow.
TEST(BatchTool, MemoryRefusedInsideBuddyIsReported) {
#if defined(__SANITIZE_ADDRESS__) || defined(RAMIVO_TEST_SANITIZED)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#else
  TempDir dir;
  dir.Write("bo.xml", ModelOfManyBddNodes());
  dir.Write("d.txt", "X a0 NE ANO\nENDBDD ANO X\n");
  const std::vector<std::string> runs[] = {
      {"bo.xml"},
      {"--equivalent", "bo.xml", "d.txt"},
  };
  const std::string out = dir.path() + "/out", err = dir.path() + "/err";
  int reported = 0, answered = 0;
  for (const std::vector<std::string>& run : runs) {
    for (int mib = 12; mib <= 48; mib += 3) {
      SCOPED_TRACE(run.front() + " under " + std::to_string(mib) + " MiB");
      const int status = RunUnderAddressLimit(run, mib, dir.path(), out, err);
      ASSERT_NE(status, -1);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      ASSERT_NE(WEXITSTATUS(status), 122) << "could not start the program";
      if (WEXITSTATUS(status) == 2) {
        EXPECT_EQ(ReadFile(err), "ramivo-cli: out of memory\n");
        ++reported;
      } else {
        // The probabilities, or the answer that the model and the description differ.
        EXPECT_EQ(WEXITSTATUS(status), run.size() == 1 ? 0 : 1) << ReadFile(err);
        EXPECT_EQ(ReadFile(err), "");
        EXPECT_NE(ReadFile(out).find(run.size() == 1 ? "Probability: " : "Equivalent: no"),
                  std::string::npos);
        ++answered;
      }
    }
  }
  EXPECT_GT(reported, 4);
  EXPECT_GT(answered, 4);
#endif
}

}  // namespace
}  // namespace ramivo
