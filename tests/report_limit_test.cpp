// The report's limit: a run whose trace of the paths would take the report past the limit
// of the run or the free space of its file system leaves the trace out and ends with its own
// verdict; every other run writes the report it always wrote. The trace's size is bounded
// before the walk and measured by a walk that only counts where the bound is not enough.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "reader/line_parser.h"
#include "reference/plain_run.h"
#include "run/run_driver.h"
#include "search/reachability.h"
#include "search/search_paths.h"
#include "support/chain_description.h"
#include "support/ladder_description.h"
#include "support/random_diagram.h"
#include "support/restricted_child.h"
#include "support/test_support.h"

namespace ramivo {
namespace {

using testing::BatchOutcome;
using testing::ReadFile;
using testing::RecordingPlatform;
using testing::RunBatchCaptured;
using testing::TempDir;

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
constexpr const char* kFirstProductList = "Kontrolni vypis - nalezene souciny:\r\n";
const std::string kWarning = "Warning: Příliš dlouhý výpis tras. Výpočet končí.\n";

const std::string& StartMidHi() {
  static const std::string description =
      ReadFile(std::string(RAMIVO_TEST_DATA) + "/../../examples/start_mid_hi.txt");
  return description;
}

// The report of `description` from the plain walk, which knows no limit.
std::string PlainReport(const std::string& description) {
  TempDir dir;
  auto state = std::make_unique<AnalysisState>();
  return reference::PlainRunReport(*state, dir.Write("net.txt", description));
}

// Where the trace of the paths ends in a whole report: at the first product list, or at
// the end of a report that the full store ended.
std::uint64_t TraceEnd(const std::string& report) {
  const std::size_t list = report.find(kFirstProductList);
  return list == std::string::npos ? report.size() : list;
}

// The report of the same run when its trace is left out: everything before the first
// number line, then the line that says why.
std::string WithoutTrace(const std::string& report) {
  const std::size_t first = report.find("\r\n ****trasa ");
  EXPECT_NE(first, std::string::npos);
  return report.substr(0, first + 2) + kTraceLeftOut + "\r\n";
}

struct LimitedRun {
  Verdict verdict;
  std::vector<std::pair<std::string, MessageKind>> messages;
  std::string report;
};

LimitedRun RunLimited(
    const std::string& description, const RunOptions& options,
    std::function<std::optional<std::uint64_t>(const std::string&)> free_space = {}) {
  TempDir dir;
  const std::string input = dir.Write("net.txt", description);
  auto state = std::make_unique<AnalysisState>();
  RecordingPlatform platform(input);
  platform.free_space = std::move(free_space);
  const RunOutcome outcome = RunAnalysis(*state, platform, kProgramName, options);
  return {outcome.verdict, platform.messages, ReadFile(input + ".Out")};
}

// Rows of the limit test: a limit relative to where the trace ends in the whole report.
struct LimitCase {
  const char* label;
  std::string description;
  Verdict verdict_without_limit;
  std::int64_t from_trace_end;  // the limit: the trace's end plus this many bytes
  bool fits;
};

TEST(ReportLimit, RunsBelowAtAndAboveTheLimit) {
  const std::string ladder = testing::LadderDescription(6);
  // 2^14 paths, of which the store takes 32000 before the 32001st finds it full.
  const std::string store_full = testing::ChainDescription({.nodes = 15, .end_line = false});
  const std::int64_t kFarAbove = std::int64_t{1} << 40;
  const std::int64_t kAll = std::numeric_limits<std::int64_t>::min();  // a limit of 0
  const LimitCase cases[] = {
      {"four-line example, limit far above", StartMidHi(), Verdict::kSuccess, kFarAbove, true},
      {"four-line example, limit at the end of the trace", StartMidHi(), Verdict::kSuccess, 0,
       true},
      {"four-line example, one byte more than the limit", StartMidHi(), Verdict::kSuccess, -1,
       false},
      {"four-line example, limit 0", StartMidHi(), Verdict::kSuccess, kAll, false},
      // Every path is contradictory, so every number line says 1: the bound, which numbers
      // the paths 1 to 32, passes the limit, and the walk that counts decides.
      {"contradictory paths, limit at the end of the trace", ladder, Verdict::kSuccess, 0, true},
      {"contradictory paths, one byte more than the limit", ladder, Verdict::kSuccess, -1, false},
      // The bound counts all 32768 paths; the walk ends with the store at path 32001.
      {"store full, limit at the end of the trace", store_full, Verdict::kTooManyProducts, 0, true},
      {"store full, one byte more than the limit", store_full, Verdict::kTooManyProducts, -1,
       false},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string whole = PlainReport(c.description);
    const std::int64_t end = static_cast<std::int64_t>(TraceEnd(whole));
    const std::uint64_t limit =
        c.from_trace_end == kAll ? 0 : static_cast<std::uint64_t>(end + c.from_trace_end);
    const LimitedRun run = RunLimited(c.description, {.max_report_bytes = limit});
    if (c.fits) {
      EXPECT_EQ(run.verdict, c.verdict_without_limit);
      EXPECT_EQ(run.report, whole);
      ASSERT_EQ(run.messages.size(), 1u);
      EXPECT_NE(run.messages[0].first, kMsgReportTooLarge);
    } else {
      EXPECT_EQ(run.verdict, Verdict::kReportTooLarge);
      EXPECT_EQ(run.report, WithoutTrace(whole));
      EXPECT_EQ(run.messages, (std::vector<std::pair<std::string, MessageKind>>{
                                  {kMsgReportTooLarge, MessageKind::kWarning}}));
    }
  }
}

// A trace of 2^40 paths in full, but the store fills at path 32001: with the default limit
// the run keeps the report and the verdict of a full store.
TEST(ReportLimit, StoreThatFillsFirstKeepsItsReportUnderTheDefaultLimit) {
  const std::string description = testing::ChainDescription({.nodes = 41, .end_line = false});
  const LimitedRun run = RunLimited(description, {});
  EXPECT_EQ(run.verdict, Verdict::kTooManyProducts);
  EXPECT_EQ(run.report, PlainReport(description));
}

// The free space of the report's file system limits it as the run's limit does; a file
// system that cannot be asked limits nothing. When the space falls short, the run asks again
// once the older backup is freed.
TEST(ReportLimit, FreeSpaceOfTheFileSystem) {
  const std::string whole = PlainReport(StartMidHi());
  const std::uint64_t end = TraceEnd(whole);
  struct Case {
    const char* label;
    std::vector<std::optional<std::uint64_t>> answers;  // to the first ask, the second, ...
    bool fits;
  };
  const Case cases[] = {
      {"no free space", {0, 0}, false},
      {"room for the trace to its end", {end}, true},
      {"one byte short", {end - 1, end - 1}, false},
      {"enough once the older backup is freed", {end - 1, end}, true},
      {"the file system cannot be asked", {std::nullopt}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::size_t asked = 0;
    const LimitedRun run = RunLimited(StartMidHi(), {}, [&](const std::string& path) {
      EXPECT_EQ(path.substr(path.size() - 12), "/net.txt.Out");
      return c.answers[std::min(asked++, c.answers.size() - 1)];
    });
    EXPECT_EQ(run.verdict, c.fits ? Verdict::kSuccess : Verdict::kReportTooLarge);
    EXPECT_EQ(run.report, c.fits ? whole : WithoutTrace(whole));
    EXPECT_EQ(asked, c.answers.size());
  }
}

// The ladder of 40 levels traces 2^39 contradictory paths, 230 GB of report without a limit.
// Under a file size limit, so that a run that writes the trace fails at 16 MiB instead of
// filling the disk, ramivo-cli stops before the walk with the default limit.
TEST(ReportLimit, LadderOfContradictoryPathsEndsWithASmallReport) {
  TempDir dir;
  const std::string input = dir.Write("ladder.txt", testing::LadderDescription(40));
  testing::RunRestricted({.file_size_limit = std::uint64_t{16} << 20}, [&] {
    const BatchOutcome outcome = RunBatchCaptured({"--count", input});
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "Paths: sought 549755813888, other 549755813888, dead 0\n" + kWarning);
    EXPECT_EQ(outcome.status, 1);
  });
  if (::testing::Test::IsSkipped()) return;
  const std::vector<std::string> lines = testing::ReportLines(ReadFile(input + ".Out"));
  // The header, 81 echo lines, the start node, the sought end, the heading and the 79 used
  // nodes (B0 cannot be reached), and the reason.
  ASSERT_EQ(lines.size(), 2u + 81 + 2 + 1 + 79 + 1);
  EXPECT_EQ(lines[lines.size() - 2], "89 =  B39     ");
  EXPECT_EQ(lines.back(), kTraceLeftOut);
}

TEST(ReportLimit, MaxReportSizeOption) {
  TempDir dir;
  const std::string input = dir.Write("net.txt", StartMidHi());
  const std::uint64_t end = TraceEnd(PlainReport(StartMidHi()));
  ASSERT_LT(end, 1024u);
  const std::string hint = "Try 'ramivo-cli --help' for more information.\n";
  auto not_a_size = [&hint](const std::string& text) {
    return "ramivo-cli: --max-report-size: not a size: '" + text + "'\n" + hint;
  };
  struct Case {
    std::string size;
    int status;
    std::string out, err;
  };
  const std::string success = "Výpočet úspěšně ukončen\n";
  const Case cases[] = {
      {std::to_string(end), 0, success, ""},
      {std::to_string(end - 1), 1, kWarning, ""},
      {"0", 1, kWarning, ""},
      {"1K", 0, success, ""},
      {"1k", 0, success, ""},
      {"0K", 1, kWarning, ""},
      {"3M", 0, success, ""},
      {"2G", 0, success, ""},
      {"18446744073709551615", 0, success, ""},
      {"17179869183G", 0, success, ""},
      {"17179869184G", 2, "", not_a_size("17179869184G")},
      {"18446744073709551616", 2, "", not_a_size("18446744073709551616")},
      {"", 2, "", not_a_size("")},
      {"K", 2, "", not_a_size("K")},
      {"1T", 2, "", not_a_size("1T")},
      {"1KB", 2, "", not_a_size("1KB")},
      {"1.5K", 2, "", not_a_size("1.5K")},
      {" 1", 2, "", not_a_size(" 1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("--max-report-size '" + c.size + "'");
    const BatchOutcome outcome = RunBatchCaptured({"--max-report-size", c.size, input});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
  }
}

// --- The size of the trace, predicted -------------------------------------------------------

// The search of a run up to the walk, on the description in `input`: true when the walk may
// start, with the reachable nodes in storage.cycles.post_order.
bool SearchUpToTheWalk(AnalysisState& state, SearchStorage& storage, const std::string& input,
                       std::string& report) {
  testing::StartRunInMemory(state, report);
  state.Input.Open(input);
  ReadDescription(state);
  state.Input.Close();
  if (state.FormalError != FormalCode::kNone || state.SizeError != SizeCode::kNone ||
      state.StructureError != StructureCode::kNone) {
    return false;
  }
  return PrepareSearch(state) && CheckCycles(state, storage.cycles);
}

// The bound before the walk and the walk that counts, against the bytes the walk writes.
// The path lines and their number are exact in the bound; the numbers' digits are exact when
// the walk stores every path (numbers 1, 2, 3, ...).
TEST(TraceSize, PredictionMatchesTheWalkOnRandomDiagrams) {
  struct Shape {
    const char* label;
    testing::RandomDiagramShape shape;
  };
  const Shape shapes[] = {
      {"small", {}},
      {"records of four words", {.max_nodes = 24, .max_conditions = 12, .leading_conditions = 30}},
      {"many paths", {.max_nodes = 40, .max_conditions = 6}},
  };
  std::mt19937 random(20261213);
  std::vector<std::pair<std::string, std::string>> descriptions;  // label, text
  for (const Shape& s : shapes) {
    for (int round = 0; round < 150; ++round) {
      descriptions.emplace_back(s.label, testing::MakeRandomDiagram(random, s.shape).text);
    }
  }
  // Random diagrams this small never fill the store.
  descriptions.emplace_back("store full",
                            testing::ChainDescription({.nodes = 16, .end_line = false}));
  auto state = std::make_unique<AnalysisState>();
  int walked = 0, contradictory = 0, full = 0;
  for (const auto& [label, text] : descriptions) {
    SCOPED_TRACE(label + "\n" + text);
    TempDir dir;
    const std::string input = dir.Write("net.txt", text);
    std::string report;
    SearchStorage storage;
    if (!SearchUpToTheWalk(*state, storage, input, report)) {
      state->Report.Close();  // before `report` goes
      continue;
    }
    ++walked;
    const TraceBound bound = BoundTrace(*state, storage.cycles.post_order, storage.trace_size);
    const std::uint64_t before = state->Report.LineBytes();
    // The counting walk, at and below the limit it gives, then the real one.
    const std::optional<std::uint64_t> measured =
        MeasureTrace(*state, storage.cycles.post_order, storage.walk, kNoLimit);
    ASSERT_TRUE(measured);
    EXPECT_EQ(MeasureTrace(*state, storage.cycles.post_order, storage.walk, *measured), measured);
    EXPECT_EQ(MeasureTrace(*state, storage.cycles.post_order, storage.walk, *measured - 1),
              std::nullopt);
    EnumeratePaths(*state, storage.cycles.post_order, storage.walk);
    const bool store_full = state->FormalError == FormalCode::kStoreFull;
    state->Report.Close();
    const std::string trace = report.substr(before);
    EXPECT_EQ(*measured, trace.size());
    // The walk after the counting one wrote what a run writes.
    auto fresh = std::make_unique<AnalysisState>();
    const std::string whole = testing::RunOn(*fresh, text).report;
    const std::size_t first = whole.find("\r\n ****trasa ") + 2;
    EXPECT_EQ(whole.substr(first, trace.size()), trace);

    std::uint64_t paths = 0, path_line_bytes = 0;
    bool numbered_in_order = true;
    const std::vector<std::string> lines = testing::ReportLines(trace);
    ASSERT_EQ(lines.size() % 2, 0u);
    for (std::size_t i = 0; i < lines.size(); i += 2) {
      ++paths;
      numbered_in_order &= lines[i] == " ****trasa " + std::to_string(paths);
      path_line_bytes += lines[i + 1].size() + 2;
    }
    EXPECT_GE(bound.Bytes(), trace.size());
    if (store_full) {
      ++full;
      EXPECT_GT(bound.paths, paths);
      continue;
    }
    EXPECT_EQ(bound.paths, paths);
    EXPECT_EQ(bound.path_line_bytes, path_line_bytes);
    if (numbered_in_order) {
      EXPECT_EQ(bound.Bytes(), trace.size());
    } else {
      ++contradictory;
    }
  }
  // Each kind of walk occurs.
  EXPECT_GT(walked, 200);
  EXPECT_GT(contradictory, 20);
  EXPECT_GT(full, 0);
}

// Beyond 64 bits the figures stop at the largest value instead of wrapping.
TEST(TraceSize, BoundOfTwoToTheHundredPathsStopsAtTheLargestValue) {
  TempDir dir;
  const std::string input =
      dir.Write("net.txt", testing::ChainDescription({.nodes = 101, .end_line = false}));
  auto state = std::make_unique<AnalysisState>();
  SearchStorage storage;
  std::string report;
  ASSERT_TRUE(SearchUpToTheWalk(*state, storage, input, report));
  const TraceBound bound = BoundTrace(*state, storage.cycles.post_order, storage.trace_size);
  state->Report.Close();
  EXPECT_EQ(bound.paths, kNoLimit);
  EXPECT_EQ(bound.path_line_bytes, kNoLimit);
  EXPECT_EQ(bound.Bytes(), kNoLimit);
}

}  // namespace
}  // namespace ramivo
