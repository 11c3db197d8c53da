// SearchPaths: fixes the start node and the sought kind of end, lists the reachable nodes,
// rejects cycles, then enumerates every path to the sought end into the product store,
// unless the trace of the paths would make the report outgrow its room. Leaves FormalError
// 202 (nothing to find), 200 (store full), 201 (trace too long) or StructureError 4 (cycle).
#pragma once

#include <cstdint>
#include <functional>
#include <memory_resource>

#include "core/analysis_state.h"
#include "search/cycle_check.h"
#include "search/path_enumeration.h"
#include "search/trace_size.h"

namespace ramivo {

// The search's working storage.
struct SearchStorage {
  explicit SearchStorage(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : cycles(memory), trace_size(memory), walk(memory) {}

  CycleCheckStorage cycles;
  TraceSizeStorage trace_size;
  PathWalkStorage walk;
};

// Called once the cycle check has passed, right before the paths are walked.
using BeforeEnumerationHook = std::function<void(const AnalysisState&)>;

// The largest size the report may reach by the end of the walk, asked with the most it
// could reach then (the bytes written so far and the bound of the trace).
using ReportRoom = std::function<std::uint64_t(std::uint64_t most)>;

// The line written in place of the trace when it would not fit in the report's room.
inline constexpr const char* kTraceLeftOut = "chyba: vypis tras by byl prilis dlouhy";

// Without `report_room` the report has no limit. With it, the walk starts only when the
// report at the walk's end fits in the room; otherwise the report gets kTraceLeftOut and
// FormalError 201. Where the bound of the trace passes the room, a walk that only counts
// (MeasureTrace) finds whether the real one would pass it before the store is full.
void SearchPaths(AnalysisState& state, SearchStorage& storage,
                 const BeforeEnumerationHook& before_enumeration = {},
                 const ReportRoom& report_room = {});

}  // namespace ramivo
