// ReachablePostOrder: the nodes reachable from the start node, each after both of its
// successors, for the computations that settle a node from its two branches in one pass
// (path counts, the quantitative analysis). It writes nothing and leaves the state as it is.
#pragma once

#include <optional>
#include <vector>

#include "core/analysis_state.h"

namespace ramivo {

// Depth-first from StartNode, no-branch first. Nothing when there is no start node or a
// cycle can be reached from it. Every reachable node needs a definition row (true when
// reading raised no error).
std::optional<std::vector<int>> ReachablePostOrder(const AnalysisState& state);

}  // namespace ramivo
