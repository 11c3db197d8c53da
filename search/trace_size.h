// BoundTrace: before the paths are walked, what their trace in the report can come to. The
// number of paths from the start node to the sought end and the bytes of their path lines
// are summed over the acyclic diagram without walking it (a node's figures are the sums of
// its two branches'); from them follows a bound on the whole trace that holds however the
// paths fare in the product store. Every figure stops at the largest std::uint64_t.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "core/analysis_state.h"

namespace ramivo {

// Sized to the run's node codes when BoundTrace starts.
struct TraceSizeStorage {
  explicit TraceSizeStorage(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : paths(memory), bytes(memory) {}

  // By node code: the paths from the node to the sought end, and the bytes of their entries.
  std::pmr::vector<std::uint64_t> paths;
  std::pmr::vector<std::uint64_t> bytes;
};

struct TraceBound {
  // Paths to the sought end: each is traced by a number line and a path line until the
  // store is found full.
  std::uint64_t paths = 0;
  // The bytes of all their path lines, CR LF included.
  std::uint64_t path_line_bytes = 0;

  // The bytes of the whole trace at most: every path traced, the i-th numbered at most i.
  // Exact when the walk stores every path it traces.
  std::uint64_t Bytes() const;
};

// `post_order`: the reachable nodes, each after both its successors (the cycle check's).
// Reads the outputs as folded by the search and the sought kind from SearchYes.
TraceBound BoundTrace(const AnalysisState& state, std::span<const int> post_order,
                      TraceSizeStorage& storage);

}  // namespace ramivo
