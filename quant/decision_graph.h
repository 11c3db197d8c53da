// DecisionGraph: a function of independent events as a flat decision graph, children before
// parents, whatever made it (a description's diagram, a BDD built with BuDDy). It holds the
// one probability recurrence of the quantitative analysis; every sum in it adds products of
// non-negative numbers, so no digit is lost to cancellation, and it is computed in long
// double, whose range holds the probability of thousands of unlikely events together.
#pragma once

#include <vector>

#include "quant/bdd_session.h"

namespace ramivo {

using Real = long double;

struct DecisionGraph {
  // References 0 .. terminals-1 are ends; reference terminals + i is node i.
  int terminals = 2;
  std::vector<int> variable;  // by node
  std::vector<int> low;       // by node: the reference taken when its variable is false
  std::vector<int> high;      // by node: the reference taken when it is true

  int size() const { return static_cast<int>(variable.size()); }
  int references() const { return terminals + size(); }
  bool IsNode(int reference) const { return reference >= terminals; }
  int NodeOf(int reference) const { return reference - terminals; }
};

// For every reference, the probability that evaluation from it ends in `end` (with
// `elsewhere`: in any other end), when variable v is true with probability q[v]. Exact for a
// graph that tests no variable twice on a path.
std::vector<Real> EndProbability(const DecisionGraph& graph, const std::vector<double>& q, int end,
                                 bool elsewhere = false);

// The BDD nodes reachable from `roots` as a graph of two terminals (0 false, 1 true) whose
// node variables are BuDDy's variables, so levels ascend from parents to children. The
// reference of each root is put into `root_references`. Makes no BDD node.
DecisionGraph FlattenBdd(const std::vector<bdd>& roots, std::vector<int>& root_references);

}  // namespace ramivo
