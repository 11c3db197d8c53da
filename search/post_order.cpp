#include "search/post_order.h"

#include <cstdint>

#include "search/definition_row.h"

namespace ramivo {

std::optional<std::vector<int>> ReachablePostOrder(const AnalysisState& state) {
  if (state.StartNode < kFirstUserNode) return std::nullopt;
  enum : std::uint8_t { kUnseen = 0, kOnWalk, kPlaced };
  std::vector<std::uint8_t> mark(state.NodeNameLast + 1, kUnseen);
  std::vector<int> order;
  std::vector<int> walk{state.StartNode};
  mark[state.StartNode] = kOnWalk;
  while (!walk.empty()) {
    const int node = walk.back();
    const DefinitionRow& row = RowOf(state, node);
    bool successors_placed = true;
    for (int next : {row.no_output, row.yes_output}) {
      if (next < kFirstUserNode || mark[next] == kPlaced) continue;
      if (mark[next] == kOnWalk) return std::nullopt;  // a cycle
      mark[next] = kOnWalk;
      walk.push_back(next);
      successors_placed = false;
      break;
    }
    if (!successors_placed) continue;
    order.push_back(node);
    mark[node] = kPlaced;
    walk.pop_back();
  }
  return order;
}

}  // namespace ramivo
