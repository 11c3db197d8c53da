// Failures of the environment during a run: the input cannot be opened or read, the report
// cannot be created, the previous report cannot be kept, writing stops part way. Every case
// must end in an IoError that names the file and the reason, with both files closed, the
// report holding what was written before the failure, the previous report still on disk, and
// the next run (or the next FILE of ramivo-cli) working as if nothing had happened.
//
// The tests run as root in CI, without the right to mount, and permission bits do not stop
// root. The conditions used here fail there too: a directory where a file is expected, a path
// below a regular file, a name longer than the system allows, /proc/self/mem (it opens, but
// reading its first page, which is never mapped, fails with EIO), a sink that fails after a
// number of bytes, /dev/full; and, in a forked child, permission bits for an unprivileged
// user and a limit on the size of the files written (support/restricted_child.h). Where the
// test may mount, a read-only and a small full tmpfs add the file system's own failures.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_tool.h"
#include "run/run_driver.h"
#include "support/chain_description.h"
#include "support/restricted_child.h"
#include "support/test_support.h"

namespace ramivo {
namespace {

using testing::BatchOutcome;
using testing::ReadFile;
using testing::RecordingPlatform;
using testing::TempDir;
using testing::WriteFile;

const std::string kPreviousReport = "the previous report\r\n";

// The bundled example, read once. A test that runs a restricted child reads it (and makes its
// report) before forking: an unprivileged child may not reach the source tree.
const std::string& ExampleDescription() {
  static const std::string description =
      ReadFile(std::string(RAMIVO_TEST_DATA) + "/../../examples/start_mid_hi.txt");
  return description;
}

// The report of `description` from a run in a new state and a folder of its own, made once
// for each description.
const std::string& ReportOf(const std::string& description) {
  static std::map<std::string, std::string> reports;
  auto [entry, added] = reports.try_emplace(description);
  if (added) {
    auto state = std::make_unique<AnalysisState>();
    entry->second = testing::RunOn(*state, description).report;
  }
  return entry->second;
}

const std::string& ExampleReport() {
  return ReportOf(ExampleDescription());
}

int OpenFileDescriptors() {
  int count = 0;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(folder);
  return count;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::string ErrorText(const char* verb, const std::string& path, int errno_value) {
  return std::string("Cannot ") + verb + " file \"" + path + "\". " + std::strerror(errno_value);
}

// Runs the analysis on `platform` and returns the message of the IoError it must throw.
std::string FailingRun(AnalysisState& state, RecordingPlatform& platform) {
  try {
    RunAnalysis(state, platform);
  } catch (const IoError& error) {
    return error.what();
  }
  ADD_FAILURE() << "the run ended without an IoError";
  return "";
}

// After a failed run in `state`, the next run on a sound description must give the whole
// report and the success box.
void ExpectNextRunSucceeds(AnalysisState& state) {
  TempDir dir;
  std::string input = dir.Write("next.txt", ExampleDescription());
  RecordingPlatform platform(input);
  RunAnalysis(state, platform);
  EXPECT_EQ(ReadFile(input + ".Out"), ExampleReport());
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].first, kMsgSuccess);
}

// ramivo-cli given the failing FILE and then a sound one: the error on standard error, the
// second FILE analysed, exit status 2.
void ExpectBatchGoesOn(const std::string& failing_input, const std::string& message) {
  TempDir dir;
  std::string good = dir.Write("good.txt", ExampleDescription());
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunBatch({failing_input, good}, out, err), 2);
  EXPECT_EQ(err.str(), message + "\n");
  EXPECT_EQ(out.str(), std::string(kMsgSuccess) + "\n");
  EXPECT_EQ(ReadFile(good + ".Out"), ExampleReport());
}

// A tmpfs mounted over a folder for the length of a test; needs CAP_SYS_ADMIN.
class ScratchMount {
 public:
  ScratchMount(const std::string& path, const char* options) : path_(path) {
    ::mkdir(path.c_str(), 0755);
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~ScratchMount() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  bool MakeReadOnly() {
    return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};

// --- The input cannot be opened or read -------------------------------------------------

struct InputCase {
  const char* label;
  // Creates the failing input in `dir` and returns its path.
  std::function<std::string(const TempDir& dir)> make_input;
  const char* verb;
  int reason;
  // Whether a previous report can lie beside the input (it must stay untouched).
  bool previous_report;
};

TEST(EnvironmentFailure, InputCannotBeOpenedOrRead) {
  const std::vector<InputCase> cases = {
      {"missing", [](const TempDir& dir) { return dir.path() + "/absent.txt"; }, "open", ENOENT,
       true},
      {"a directory",
       [](const TempDir& dir) {
         std::string folder = dir.path() + "/folder.txt";
         ::mkdir(folder.c_str(), 0755);
         return folder;
       },
       "open", EISDIR, true},
      {"below a regular file",
       [](const TempDir& dir) { return dir.Write("plain.txt", "A x NE ANO\n") + "/net.txt"; },
       "open", ENOTDIR, false},
      {"name too long", [](const TempDir& dir) { return dir.path() + "/" + std::string(300, 'n'); },
       "open", ENAMETOOLONG, false},
      {"reading fails", [](const TempDir&) { return std::string("/proc/self/mem"); }, "read", EIO,
       false},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::string input = c.make_input(dir);
    if (c.previous_report) WriteFile(input + ".Out", kPreviousReport);

    auto state = std::make_unique<AnalysisState>();
    RecordingPlatform platform(input);
    // The report of an input in /proc cannot lie beside it; it goes to the test's folder.
    std::string report = dir.path() + "/report.Out";
    platform.make_sink = [&report](const std::string&) { return CreateFileSink(report); };
    int descriptors = OpenFileDescriptors();

    EXPECT_EQ(FailingRun(*state, platform), ErrorText(c.verb, input, c.reason));
    EXPECT_EQ(OpenFileDescriptors(), descriptors);
    EXPECT_FALSE(state->Input.IsOpen());
    EXPECT_FALSE(state->Report.IsOpen());
    EXPECT_TRUE(platform.messages.empty());
    if (c.reason == EIO) {
      // The header was written before the first read failed.
      EXPECT_EQ(ReadFile(report),
                "Kontrolni vypis zadani BDD s ocislovanymi radky\r\n"
                "vyznam = jmeno uzlu, podminka, vystup_pro_NE, vystup_pro_ANO :\r\n");
    } else {
      EXPECT_FALSE(Exists(report));
    }
    if (c.previous_report) {
      EXPECT_EQ(ReadFile(input + ".Out"), kPreviousReport);
      EXPECT_FALSE(Exists(input + ".BAK"));
    }
    ExpectNextRunSucceeds(*state);
    // Through ramivo-cli the report of /proc/self/mem would be created in /proc, which fails
    // before the read; the other inputs fail there as they do above.
    if (c.reason != EIO) ExpectBatchGoesOn(input, ErrorText(c.verb, input, c.reason));
  }
}

// --- The report cannot be created, or the previous one cannot be kept -------------------

struct ReportCase {
  const char* label;
  // Prepares net.txt.Out and net.txt.BAK beside the input.
  std::function<void(const std::string& input)> prepare;
  const char* verb;
  int reason;
  const char* failing_suffix;  // the file the message names: input + this
};

TEST(EnvironmentFailure, ReportCannotBeCreatedOrPreviousReportCannotBeKept) {
  const std::vector<ReportCase> cases = {
      {"report name taken by a folder",
       [](const std::string& input) {
         ::mkdir((input + ".Out").c_str(), 0755);
         WriteFile(input + ".Out/keep", "user data");
       },
       "create", EISDIR, ".Out"},
      {"backup name taken by a non-empty folder",
       [](const std::string& input) {
         WriteFile(input + ".Out", kPreviousReport);
         ::mkdir((input + ".BAK").c_str(), 0755);
         WriteFile(input + ".BAK/keep", "user data");
       },
       "rename", EISDIR, ".Out"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::string input = dir.Write("net.txt", ExampleDescription());
    c.prepare(input);
    auto state = std::make_unique<AnalysisState>();
    RecordingPlatform platform(input);
    int descriptors = OpenFileDescriptors();

    std::string message = ErrorText(c.verb, input + c.failing_suffix, c.reason);
    EXPECT_EQ(FailingRun(*state, platform), message);
    EXPECT_EQ(OpenFileDescriptors(), descriptors);
    EXPECT_FALSE(state->Input.IsOpen());
    EXPECT_FALSE(state->Report.IsOpen());
    EXPECT_TRUE(platform.messages.empty());
    // Nothing the user had is gone.
    if (c.verb == std::string("rename")) {
      EXPECT_EQ(ReadFile(input + ".Out"), kPreviousReport);
      EXPECT_EQ(ReadFile(input + ".BAK/keep"), "user data");
    } else {
      EXPECT_EQ(ReadFile(input + ".Out/keep"), "user data");
    }
    ExpectNextRunSucceeds(*state);
    ExpectBatchGoesOn(input, message);
  }
}

// --- Permission denied --------------------------------------------------------------------

// Root passes every permission check, so the runs are made by an unprivileged user in a child.
struct PermissionCase {
  const char* label;
  mode_t input_mode;
  mode_t folder_mode;
  bool previous_report;  // net.txt.Out lies beside the input
  bool previous_backup;  // and so does net.txt.BAK
  const char* verb;
  const char* failing_suffix;  // the file the message names: input + this
};

TEST(EnvironmentFailure, PermissionDenied) {
  const PermissionCase cases[] = {
      {"input not readable", 0200, 0777, true, false, "open", ""},
      {"read-only folder, first run", 0644, 0555, false, false, "create", ".Out"},
      {"read-only folder, previous report", 0644, 0555, true, false, "rename", ".Out"},
      // The older backup cannot be unlinked: the refusal is what the user is told.
      {"read-only folder, previous report and backup", 0644, 0555, true, true, "rename", ".Out"},
  };
  ExampleReport();  // read and made here, before the child gives up its rights
  for (const PermissionCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::string folder = dir.path() + "/shared";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::string input = folder + "/net.txt";
    WriteFile(input, ExampleDescription());
    if (c.previous_report) WriteFile(input + ".Out", kPreviousReport);
    if (c.previous_backup) WriteFile(input + ".BAK", "older report\r\n");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(input.c_str(), c.input_mode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const std::string message = ErrorText(c.verb, input + c.failing_suffix, EACCES);

    testing::RunRestricted({.unprivileged = true}, [&] {
      if (::access(folder.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "an unprivileged user cannot reach the temporary folder " << folder << ": "
                     << std::strerror(errno);
      }
      auto state = std::make_unique<AnalysisState>();
      RecordingPlatform platform(input);
      int descriptors = OpenFileDescriptors();
      EXPECT_EQ(FailingRun(*state, platform), message);
      EXPECT_EQ(OpenFileDescriptors(), descriptors);
      EXPECT_FALSE(state->Input.IsOpen());
      EXPECT_FALSE(state->Report.IsOpen());
      EXPECT_TRUE(platform.messages.empty());
      ExpectNextRunSucceeds(*state);
      ExpectBatchGoesOn(input, message);
    });
    if (::testing::Test::IsSkipped()) return;
    // Nothing the user had is gone, and nothing was left beside it.
    if (c.previous_report) {
      EXPECT_EQ(ReadFile(input + ".Out"), kPreviousReport);
    } else {
      EXPECT_FALSE(Exists(input + ".Out"));
    }
    if (c.previous_backup) {
      EXPECT_EQ(ReadFile(input + ".BAK"), "older report\r\n");
    } else {
      EXPECT_FALSE(Exists(input + ".BAK"));
    }
    EXPECT_FALSE(Exists(input + ".BAK.old"));
    ::chmod(folder.c_str(), 0755);  // lets TempDir remove it for a user other than root
  }
}

// The file system's own refusal, where the test may mount one and make it read-only.
TEST(EnvironmentFailure, ReadOnlyFileSystem) {
  TempDir dir;
  std::string folder = dir.path() + "/ro";
  ScratchMount mount(folder, "size=1m");
  if (!mount.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << mount.error()
                 << "); PermissionDenied makes the same report creation and keeping fail";
  }
  std::string fresh = folder + "/fresh.txt";  // never analysed: the report must be created
  std::string rerun = folder + "/rerun.txt";  // analysed before: the report must be renamed
  WriteFile(fresh, ExampleDescription());
  WriteFile(rerun, ExampleDescription());
  WriteFile(rerun + ".Out", kPreviousReport);
  ASSERT_TRUE(mount.MakeReadOnly()) << std::strerror(errno);

  struct Case {
    std::string input;
    std::string message;
  };
  for (const Case& c : {Case{fresh, ErrorText("create", fresh + ".Out", EROFS)},
                        Case{rerun, ErrorText("rename", rerun + ".Out", EROFS)}}) {
    SCOPED_TRACE(c.input);
    auto state = std::make_unique<AnalysisState>();
    RecordingPlatform platform(c.input);
    int descriptors = OpenFileDescriptors();
    EXPECT_EQ(FailingRun(*state, platform), c.message);
    EXPECT_EQ(OpenFileDescriptors(), descriptors);
    EXPECT_TRUE(platform.messages.empty());
    ExpectNextRunSucceeds(*state);
    ExpectBatchGoesOn(c.input, c.message);
  }
  EXPECT_FALSE(Exists(fresh + ".Out"));
  EXPECT_EQ(ReadFile(rerun + ".Out"), kPreviousReport);
}

// --- Writing fails part way ---------------------------------------------------------------

// A chain of 14 nodes linked by both branches, 16384 paths: a report of some MB, larger than
// a write buffer should be, so that failures hit writes made while the run goes on as well as
// the last one at the end.
const std::string& LargeDescription() {
  static const std::string description = testing::ChainDescription({.nodes = 14});
  return description;
}

const std::string& LargeReport() {
  return ReportOf(LargeDescription());
}

// Records where each write the report's writer makes ends, counted from the report's start.
class WriteRecorder : public ByteSink {
 public:
  explicit WriteRecorder(std::vector<std::size_t>& ends) : ends_(ends) {}
  void Write(const char*, std::size_t size) override {
    ends_.push_back((ends_.empty() ? 0 : ends_.back()) + size);
  }
  void Close() override {}

 private:
  std::vector<std::size_t>& ends_;
};

// A byte in the middle of the last full buffer the writer writes before Close writes the
// rest. Found by watching the writes of the large report, so that it does not depend on the
// buffer's size.
std::size_t InLastFullBuffer() {
  static const std::size_t at = [] {
    TempDir dir;
    std::vector<std::size_t> ends;
    RecordingPlatform platform(dir.Write("net.txt", LargeDescription()));
    platform.make_sink = [&ends](const std::string&) {
      return std::make_unique<WriteRecorder>(ends);
    };
    auto state = std::make_unique<AnalysisState>();
    RunAnalysis(*state, platform);
    // The last write is what Close writes itself; the one before, the last full buffer.
    return ends.size() < 3 ? 0 : (ends[ends.size() - 3] + ends[ends.size() - 2]) / 2;
  }();
  return at;
}

// Stands for a disk that fills: the first `room` bytes reach the file, then writing fails
// with ENOSPC. With `fail_close` every byte fits but closing fails with EIO. It counts the
// writes tried after the first failure: there must be none.
class FillingDisk : public ByteSink {
 public:
  FillingDisk(const std::string& path, std::size_t room, bool fail_close, int& writes_after_failure)
      : path_(path),
        file_(CreateFileSink(path)),
        room_(room),
        fail_close_(fail_close),
        writes_after_failure_(writes_after_failure) {}

  void Write(const char* data, std::size_t size) override {
    if (failed_) ++writes_after_failure_;
    std::size_t fits = std::min(size, room_);
    file_->Write(data, fits);
    room_ -= fits;
    if (fits < size) {
      failed_ = true;
      throw MakeIoError("write", path_, ENOSPC);
    }
  }
  void Close() override {
    file_->Close();
    if (fail_close_) throw MakeIoError("close", path_, EIO);
  }

 private:
  std::string path_;
  std::unique_ptr<ByteSink> file_;
  std::size_t room_;
  bool fail_close_;
  bool failed_ = false;
  int& writes_after_failure_;
};

TEST(EnvironmentFailure, WritingFailsPartWay) {
  const std::string& description = LargeDescription();
  const std::string& complete = LargeReport();
  ASSERT_GT(complete.size(), 2u << 20);
  ASSERT_GT(InLastFullBuffer(), complete.size() / 2) << "too few buffers";

  struct Case {
    const char* label;
    std::size_t room;
    bool fail_close;
  };
  const std::vector<Case> cases = {
      {"nothing fits", 0, false},
      {"fails inside the first line", 5, false},
      {"fails in the echo", 300, false},
      {"fails a third of the way", complete.size() / 3, false},
      {"fails half way", complete.size() / 2 + 1, false},
      {"fails in the last full buffer", InLastFullBuffer(), false},
      {"the last byte does not fit", complete.size() - 1, false},
      {"every byte fits, closing fails", complete.size(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::string input = dir.Write("net.txt", description);
    std::string report = input + ".Out";
    WriteFile(report, kPreviousReport);
    auto state = std::make_unique<AnalysisState>();
    RecordingPlatform platform(input);
    int writes_after_failure = 0;
    platform.make_sink = [&c, &writes_after_failure](const std::string& path) {
      return std::make_unique<FillingDisk>(path, c.room, c.fail_close, writes_after_failure);
    };
    int descriptors = OpenFileDescriptors();

    EXPECT_EQ(FailingRun(*state, platform),
              c.fail_close ? ErrorText("close", report, EIO) : ErrorText("write", report, ENOSPC));
    EXPECT_EQ(OpenFileDescriptors(), descriptors);
    EXPECT_FALSE(state->Input.IsOpen());
    EXPECT_FALSE(state->Report.IsOpen());
    // No verdict after a failure: the window shows the error instead.
    EXPECT_TRUE(platform.messages.empty());
    // What reached the disk is the report as far as it went, and nothing was tried after.
    EXPECT_EQ(ReadFile(report), complete.substr(0, c.room));
    EXPECT_EQ(writes_after_failure, 0);
    EXPECT_EQ(ReadFile(input + ".BAK"), kPreviousReport);
    ExpectNextRunSucceeds(*state);
  }
}

// The kernel's own failures instead of a stand-in: the device that is always full.
TEST(EnvironmentFailure, WritingToAFullDevice) {
  TempDir dir;
  std::string input = dir.Write("net.txt", testing::ChainDescription({.nodes = 11}));
  auto state = std::make_unique<AnalysisState>();
  RecordingPlatform platform(input);
  platform.make_sink = [](const std::string&) { return CreateFileSink("/dev/full"); };
  int descriptors = OpenFileDescriptors();
  EXPECT_EQ(FailingRun(*state, platform), ErrorText("write", "/dev/full", ENOSPC));
  EXPECT_EQ(OpenFileDescriptors(), descriptors);
  EXPECT_TRUE(platform.messages.empty());
  ExpectNextRunSucceeds(*state);
}

// The kernel's own failure part way through a file, through the report's file sink: a limit on the
// size of the files the process writes makes write() stop there with EFBIG, as a full disk stops it
// with ENOSPC.
TEST(EnvironmentFailure, WritingStopsAtTheFileSizeLimit) {
  const std::string& complete = LargeReport();
  ExampleReport();  // made here, where no limit applies
  struct Case {
    const char* label;
    std::size_t limit;
  };
  const std::vector<Case> cases = {
      {"nothing fits", 0},
      {"fails in the echo", 300},
      {"fails a third of the way, while the run goes on", complete.size() / 3},
      {"fails in the last full buffer", InLastFullBuffer()},
      {"the last byte does not fit", complete.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::string input = dir.Write("net.txt", LargeDescription());
    std::string report = input + ".Out";
    WriteFile(report, kPreviousReport);
    const std::string message = ErrorText("write", report, EFBIG);
    const std::string written = complete.substr(0, c.limit);

    testing::RunRestricted({.file_size_limit = c.limit}, [&] {
      auto state = std::make_unique<AnalysisState>();
      RecordingPlatform platform(input);
      int descriptors = OpenFileDescriptors();
      EXPECT_EQ(FailingRun(*state, platform), message);
      EXPECT_EQ(OpenFileDescriptors(), descriptors);
      EXPECT_FALSE(state->Input.IsOpen());
      EXPECT_FALSE(state->Report.IsOpen());
      EXPECT_TRUE(platform.messages.empty());
      testing::LiftFileSizeLimit();
      ExpectNextRunSucceeds(*state);
    });
    if (::testing::Test::IsSkipped()) return;
    EXPECT_EQ(ReadFile(report), written);
    EXPECT_EQ(ReadFile(input + ".BAK"), kPreviousReport);

    // ramivo-cli on the same input: the reason once on standard error, no verdict line, exit
    // status 2, and the report of the failed run kept as the previous one, the older backup
    // gone.
    testing::RunRestricted({.file_size_limit = c.limit}, [&] {
      BatchOutcome outcome = testing::RunBatchCaptured({input});
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.err, message + "\n");
      EXPECT_EQ(outcome.out, "");
    });
    EXPECT_EQ(ReadFile(report), written);
    EXPECT_EQ(ReadFile(input + ".BAK"), written);
    EXPECT_FALSE(Exists(input + ".BAK.old"));
  }
}

// A small file system that fills while the report is written. The run checks before the walk
// that the trace of the paths fits in the free space, so the disk is left room for the trace
// and one page more: it fills in the product lists that follow.
TEST(EnvironmentFailure, FileSystemFillsWhileWriting) {
  TempDir dir;
  std::string folder = dir.path() + "/small";
  ScratchMount mount(folder, "size=256k");
  if (!mount.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << mount.error()
                 << "); WritingStopsAtTheFileSizeLimit makes the kernel fail the same writes";
  }

  const std::string description = testing::ChainDescription({.nodes = 11});
  std::string complete;
  {
    auto state = std::make_unique<AnalysisState>();
    complete = testing::RunOn(*state, description).report;
  }
  const std::size_t trace_end = complete.find("Kontrolni vypis - nalezene souciny:");
  ASSERT_NE(trace_end, std::string::npos);
  constexpr std::size_t kPage = 4096;
  const std::size_t room = (trace_end / kPage + 2) * kPage;
  ASSERT_LT(room, complete.size());
  std::string input = folder + "/net.txt";
  WriteFile(input, description);
  // A previous report beside the input, and `room` bytes free.
  auto prepare = [&] {
    ::unlink((input + ".Out").c_str());
    ::unlink((input + ".BAK").c_str());
    ::unlink((folder + "/filler").c_str());
    WriteFile(input + ".Out", kPreviousReport);
    struct statvfs space;
    ASSERT_EQ(::statvfs(folder.c_str(), &space), 0);
    ASSERT_EQ(space.f_frsize, kPage);
    std::size_t free_bytes = space.f_bavail * space.f_frsize;
    ASSERT_GT(free_bytes, room);
    WriteFile(folder + "/filler", std::string(free_bytes - room, 'x'));
  };
  prepare();

  auto state = std::make_unique<AnalysisState>();
  RecordingPlatform platform(input);
  int descriptors = OpenFileDescriptors();
  EXPECT_EQ(FailingRun(*state, platform), ErrorText("write", input + ".Out", ENOSPC));
  EXPECT_EQ(OpenFileDescriptors(), descriptors);
  EXPECT_TRUE(platform.messages.empty());
  std::string written = ReadFile(input + ".Out");
  EXPECT_GT(written.size(), trace_end);
  EXPECT_LT(written.size(), complete.size());
  EXPECT_EQ(written, complete.substr(0, written.size()));
  EXPECT_EQ(ReadFile(input + ".BAK"), kPreviousReport);
  ExpectNextRunSucceeds(*state);
  prepare();
  ExpectBatchGoesOn(input, ErrorText("write", input + ".Out", ENOSPC));
}

// A file system too small for the trace of the paths: the run finds it out before the walk,
// leaves the trace out and ends with its verdict instead of an error.
TEST(EnvironmentFailure, FileSystemTooSmallForTheTrace) {
  TempDir dir;
  std::string folder = dir.path() + "/small";
  ScratchMount mount(folder, "size=256k");
  if (!mount.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << mount.error()
                 << "); ReportLimit.FreeSpaceOfTheFileSystem gives the run a small disk";
  }
  const std::string description = testing::ChainDescription({.nodes = 11});
  std::string input = folder + "/net.txt";
  WriteFile(input, description);
  WriteFile(input + ".Out", kPreviousReport);
  struct statvfs space;
  ASSERT_EQ(::statvfs(folder.c_str(), &space), 0);
  const std::size_t free_bytes = space.f_bavail * space.f_frsize;
  ASSERT_GT(free_bytes, 16384u);
  WriteFile(folder + "/filler", std::string(free_bytes - 8192, 'x'));

  BatchOutcome outcome = testing::RunBatchCaptured({input});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "Warning: Příliš dlouhý výpis tras. Výpočet končí.\n");
  EXPECT_EQ(outcome.err, "");
  const std::vector<std::string> lines = testing::ReportLines(ReadFile(input + ".Out"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kTraceLeftOut);
  EXPECT_EQ(ReadFile(input + ".BAK"), kPreviousReport);
}

}  // namespace
}  // namespace ramivo
