#include "quant/decision_graph.h"

#include <unordered_map>

namespace ramivo {

std::vector<Real> EndProbability(const DecisionGraph& graph, const std::vector<double>& q, int end,
                                 bool elsewhere) {
  std::vector<Real> value(graph.references(), 0);
  for (int terminal = 0; terminal < graph.terminals; ++terminal) {
    value[terminal] = (terminal == end) != elsewhere ? 1 : 0;
  }
  for (int i = 0; i < graph.size(); ++i) {
    const Real p = q[graph.variable[i]];
    // 1 - p is exact for p of at least 1/2; for a smaller p it loses at most half a unit.
    const Real not_p = 1 - p;
    value[graph.terminals + i] = not_p * value[graph.low[i]] + p * value[graph.high[i]];
  }
  return value;
}

DecisionGraph FlattenBdd(const std::vector<bdd>& roots, std::vector<int>& root_references) {
  DecisionGraph graph;
  graph.terminals = 2;
  std::unordered_map<int, int> reference{{0, 0}, {1, 1}};
  // Depth-first, without recursion: a BDD may be as deep as it has variables.
  struct Pending {
    int id;
    bool expanded;
  };
  std::vector<Pending> stack;
  root_references.clear();
  for (const bdd& root : roots) {
    stack.push_back({root.id(), false});
    while (!stack.empty()) {
      Pending& top = stack.back();
      if (reference.count(top.id) != 0) {
        stack.pop_back();
        continue;
      }
      const int id = top.id;
      const int low = bdd_low(id);
      const int high = bdd_high(id);
      if (!top.expanded) {
        top.expanded = true;
        if (reference.count(high) == 0) stack.push_back({high, false});
        if (reference.count(low) == 0) stack.push_back({low, false});
        continue;
      }
      stack.pop_back();
      reference[id] = graph.references();
      graph.variable.push_back(bdd_var(id));
      graph.low.push_back(reference.at(low));
      graph.high.push_back(reference.at(high));
    }
    root_references.push_back(reference.at(root.id()));
  }
  return graph;
}

}  // namespace ramivo
