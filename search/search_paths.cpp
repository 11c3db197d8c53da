#include "search/search_paths.h"

#include <limits>

#include "search/reachability.h"

namespace ramivo {

namespace {

// Whether the report, at the end of the walk, stays within the room that `report_room` gives.
bool TraceFits(AnalysisState& state, SearchStorage& storage, const ReportRoom& report_room) {
  const std::uint64_t written = state.Report.LineBytes();
  const std::uint64_t bound =
      BoundTrace(state, storage.cycles.post_order, storage.trace_size).Bytes();
  const std::uint64_t most = bound > std::numeric_limits<std::uint64_t>::max() - written
                                 ? std::numeric_limits<std::uint64_t>::max()
                                 : written + bound;
  const std::uint64_t room = report_room(most);
  if (most <= room) return true;
  // The bound counts every path; a store that fills ends the trace earlier.
  const std::uint64_t budget = room > written ? room - written : 0;
  return MeasureTrace(state, storage.cycles.post_order, storage.walk, budget).has_value();
}

}  // namespace

void SearchPaths(AnalysisState& state, SearchStorage& storage,
                 const BeforeEnumerationHook& before_enumeration, const ReportRoom& report_room) {
  if (!PrepareSearch(state)) return;
  if (!CheckCycles(state, storage.cycles)) return;
  if (before_enumeration) before_enumeration(state);
  if (report_room && !TraceFits(state, storage, report_room)) {
    state.Report.WriteLine(kTraceLeftOut);
    state.FormalError = FormalCode::kReportTooLarge;
    return;
  }
  EnumeratePaths(state, storage.cycles.post_order, storage.walk);
}

}  // namespace ramivo
