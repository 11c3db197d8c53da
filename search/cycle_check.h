// Rejects a diagram whose nodes reachable from the start node form a cycle: the path walk
// would never end on it. Depth-first from StartNode, no-branch first, each node expanded
// once; the first branch back into the current walk path sets StructureError 4 and writes
// "uzel lezi na cyklu: " with that node's name.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "core/analysis_state.h"

namespace ramivo {

// The cycle check's working storage, sized to the run's node codes. It leaves the reachable
// nodes in depth-first post-order (every node after both its successors) for the path walk.
struct CycleCheckStorage {
  explicit CycleCheckStorage(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : mark(memory), post_order(memory) {}

  std::pmr::vector<std::uint8_t> mark;  // by node code
  std::pmr::vector<int> post_order;
};

// True when no cycle is reachable.
bool CheckCycles(AnalysisState& state, CycleCheckStorage& storage);

}  // namespace ramivo
