#include "run/run_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include "core/thread_start.h"
#include "reader/line_parser.h"

namespace ramivo {

namespace {

// One blank, LineCount, a colon and one blank, written in front of the line as read.
void WriteEchoLine(AnalysisState& state) {
  char echo[16];  // written beside the line, not joined with it
  echo[0] = ' ';
  char* end = std::to_chars(echo + 1, echo + sizeof echo - 2, state.LineCount).ptr;
  *end++ = ':';
  *end++ = ' ';
  state.Report.WriteLine(std::string_view(echo, end - echo), state.Line);
}

// Renames `from` to `to` unless `to` exists; false (errno EEXIST) when it does. A rename
// that replaces a file is avoided: the file system may then write the renamed file's data
// out at once, and the run would wait for it.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL) return false;
  // A file system without RENAME_NOREPLACE: test, then rename.
  struct stat info;
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// A rerun must not destroy the last result: an existing report becomes InputName.BAK, so
// that at every instant the previous report exists whole under one of its two names. An
// older InputName.BAK is unlinked first, while a descriptor of the run's holds it: unlinking
// then only takes the name, and the file's blocks are freed when the descriptor is closed
// (by the run's end, or by the system if the run is stopped), so the run neither waits for
// the freeing nor leaves a file under another name that a later run would have to tell from
// a user's. Returns that descriptor, or -1.
int KeepPreviousReport(const std::string& report_base, const std::string& report_name) {
  const std::string backup = report_base + ".BAK";
  int older = -1;
  struct stat info;
  if (::lstat(report_name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    if (::lstat(backup.c_str(), &info) == 0) {
      // A folder of that name is not a previous report: the report cannot be kept.
      if (S_ISDIR(info.st_mode)) throw MakeIoError("rename", report_name, EISDIR);
      // O_PATH needs no right to read the file, and holds it as any descriptor does.
      older = ::open(backup.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      // The report cannot take the name of the backup, for the reason given here.
      if (::unlink(backup.c_str()) != 0 && errno != ENOENT) {
        const int reason = errno;
        if (older >= 0) ::close(older);
        throw MakeIoError("rename", report_name, reason);
      }
    }
    if (!RenameWithoutReplacing(report_name, backup)) {
      const int reason = errno;
      if (older >= 0) ::close(older);
      throw MakeIoError("rename", report_name, reason);
    }
  }
  return older;
}

// Closes the descriptor of the older backup beside the run, which does not wait for it until
// its end: freeing a large file's blocks can take as long as a small run.
class BackgroundRelease {
 public:
  explicit BackgroundRelease(int fd) {
    if (fd < 0) return;
    if (!StartThread(thread_, [fd] { ::close(fd); })) ::close(fd);  // no thread: closed here
  }
  ~BackgroundRelease() { Wait(); }
  // Returns once the blocks are freed.
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

void WriteResult(AnalysisState& state, RunStorage& storage) {
  state.Report.WriteLine("Kontrolni vypis - nalezene souciny:");
  WriteProducts(state, storage.listing);
  // The store holds the products of the walk just done: the listing only reads it.
  ReduceProducts(state, storage.reduction, StoreOrigin::kOneWalk);
  state.Report.WriteLine("Vysledek - neredundantni souciny, uvedene vzestupne:");
  WriteProducts(state, storage.listing);
}

// Runs the analysis on the open files; fills the verdict and its messages, in order.
void Analyse(AnalysisState& state, Platform& platform, const ReportRoom& report_room,
             RunOutcome& outcome) {
  auto warn = [&outcome](const char* text) {
    outcome.messages.push_back({text, MessageKind::kWarning});
  };

  state.Report.WriteLine("Kontrolni vypis zadani BDD s ocislovanymi radky");
  state.Report.WriteLine("vyznam = jmeno uzlu, podminka, vystup_pro_NE, vystup_pro_ANO :");
  ReadDescription(state);

  state.MayCompute = state.FormalError == FormalCode::kNone && state.SizeError == SizeCode::kNone &&
                     state.StructureError == StructureCode::kNone;
  if (state.MayCompute) {
    RunStorage storage;
    SearchPaths(
        state, storage.search,
        [&platform](const AnalysisState& searched) { platform.BeforeEnumeration(searched); },
        report_room);
    if (state.FormalError == FormalCode::kNone && state.StructureError == StructureCode::kNone) {
      WriteResult(state, storage);
      outcome.verdict = Verdict::kSuccess;
      outcome.messages.push_back({kMsgSuccess, MessageKind::kPlain});
      return;
    }
    if (state.FormalError == FormalCode::kNoPathToEnd) {
      outcome.verdict = state.StartNode == 0 ? Verdict::kNoStartNode : Verdict::kNoPath;
      warn(kMsgNoPath);
    }
    if (state.FormalError == FormalCode::kStoreFull) {
      outcome.verdict = Verdict::kTooManyProducts;
      warn(kMsgTooManyProducts);
    }
    if (state.FormalError == FormalCode::kReportTooLarge) {
      outcome.verdict = Verdict::kReportTooLarge;
      warn(kMsgReportTooLarge);
    }
    if (state.StructureError != StructureCode::kNone) {
      outcome.verdict = Verdict::kCycle;
      warn(kMsgStructure);
    }
    return;
  }
  outcome.verdict = Verdict::kDescriptionErrors;
  if (state.FormalError == FormalCode::kEmptyInput) warn(kMsgEmptyInput);
  if (state.FormalError > FormalCode::kNone) warn(kMsgFormal);
  if (state.SizeError != SizeCode::kNone) warn(kMsgSize);
  if (state.StructureError != StructureCode::kNone) warn(kMsgStructure);
}

}  // namespace

void ReadDescription(AnalysisState& state) {
  while (state.Input.ReadLine(state.Line)) {
    if (state.Line.empty()) continue;
    ++state.LineCount;
    WriteEchoLine(state);
    ParseLine(state);
  }
  CheckUndefinedNodes(state);
  if (state.LineCount == 0) state.FormalError = FormalCode::kEmptyInput;
}

RunOutcome RunAnalysis(AnalysisState& state, Platform& platform, const std::string& caption_base,
                       const RunOptions& options) {
  ResetState(state);
  RunOutcome outcome;
  std::optional<std::string> chosen = platform.PickInputFile();
  if (!chosen || chosen->empty()) return outcome;
  state.InputName = *chosen;

  try {
    state.Input.Open(state.InputName);
    platform.SetCaption(caption_base + " - " + state.InputName);
    std::string base = state.InputName;
    if (!options.output_folder.empty()) {
      const std::size_t slash = base.rfind('/');
      base = options.output_folder + "/" +
             (slash == std::string::npos ? base : base.substr(slash + 1));
    }
    state.ReportName = base + ".Out";
    BackgroundRelease older_backup(KeepPreviousReport(base, state.ReportName));
    state.Report.Attach(platform.CreateReport(state.ReportName));
    // The run's limit, and what the file system can take: the bytes of the report that are
    // there already and the free ones. When these fall short, the older backup's blocks may
    // be what is missing: they are waited for and the space asked again.
    auto report_room = [&](std::uint64_t most) {
      std::optional<std::uint64_t> free_space = platform.FreeSpace(state.ReportName);
      if (free_space && SaturatingSum(state.Report.SentBytes(), *free_space) < most) {
        older_backup.Wait();
        free_space = platform.FreeSpace(state.ReportName);
      }
      std::uint64_t room = options.max_report_bytes;
      if (free_space) room = std::min(room, SaturatingSum(state.Report.SentBytes(), *free_space));
      return room;
    };
    Analyse(state, platform, report_room, outcome);
    state.Input.Close();
    // The report is complete on disk before the verdict is shown, and a failing last write
    // is reported instead of the verdict.
    state.Report.Close();
  } catch (...) {
    state.Input.Close();
    try {
      state.Report.Close();
    } catch (const IoError&) {
      // The first failure is the one reported.
    }
    throw;
  }
  outcome.formal = state.FormalError;
  outcome.structure = state.StructureError;
  outcome.size = state.SizeError;
  for (const RunMessage& message : outcome.messages) {
    platform.ShowMessage(std::string(message.text), message.kind);
  }
  return outcome;
}

}  // namespace ramivo
