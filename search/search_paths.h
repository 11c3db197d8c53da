// SearchPaths: fixes the start node and the sought kind of end, lists the reachable nodes,
// rejects cycles, then enumerates every path to the sought end into the product store.
// Leaves FormalError 202 (nothing to find), 200 (store full) or StructureError 4 (cycle).
#pragma once

#include <functional>
#include <memory_resource>

#include "core/analysis_state.h"
#include "search/cycle_check.h"
#include "search/path_enumeration.h"

namespace ramivo {

// The search's working storage.
struct SearchStorage {
  explicit SearchStorage(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : cycles(memory), walk(memory) {}

  CycleCheckStorage cycles;
  PathWalkStorage walk;
};

// Called once the cycle check has passed, right before the paths are walked.
using BeforeEnumerationHook = std::function<void(const AnalysisState&)>;

void SearchPaths(AnalysisState& state, SearchStorage& storage,
                 const BeforeEnumerationHook& before_enumeration = {});

}  // namespace ramivo
