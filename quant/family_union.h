// FamilyUnion: the union of a family of sets as a Boolean function, each set the conjunction
// of its elements: an element is a variable (minimal cut sets) or a literal of one (prime
// implicants, 2v true and 2v + 1 false). The unions of any number of families of one
// ZbddManager share one reduced ordered BDD, kept as a flat DecisionGraph whose nodes come
// after their children, ready for the probability recurrence. It needs no BuDDy session: its
// unique table and its cache of disjunctions are flat arrays, and its recursions run on
// stacks of their own, so a family as deep as 10^5 elements fits. A node cap (BddError
// kNodeLimit) and the step's Deadline bound it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "quant/deadline.h"
#include "quant/decision_graph.h"
#include "sets/memo_table.h"
#include "sets/zbdd.h"

namespace ramivo {

class FamilyUnion {
 public:
  FamilyUnion(const ZbddManager& zbdd, bool literals, Deadline& deadline, int max_nodes);

  // The reference in graph() of the union of `family`'s sets: 0 false (no set), 1 true.
  int Of(ZbddManager::Ref family);

  // The disjunction of two references of graph().
  int Or(int a, int b);

  // Terminals 0 (false) and 1 (true); node variables are those of the elements, growing from
  // parents to children. It may hold nodes that no union reaches.
  const DecisionGraph& graph() const { return graph_; }
  DecisionGraph TakeGraph() { return std::move(graph_); }

 private:
  static constexpr int kTerminalVariable = 1 << 30;

  int Variable(int f) const { return f < 2 ? kTerminalVariable : graph_.variable[f - 2]; }
  int Low(int f, int v) const { return Variable(f) == v ? graph_.low[f - 2] : f; }
  int High(int f, int v) const { return Variable(f) == v ? graph_.high[f - 2] : f; }

  // The node (v ? high : low), where v comes before every variable of low and high.
  int MakeNode(int v, int low, int high);
  // A disjunction known without recursion: a terminal, equal arguments or a cached result.
  bool Known(int a, int b, int& result) const;
  void Remember(int a, int b, int result);
  void GrowUnique();

  const ZbddManager& zbdd_;
  bool literals_;
  Deadline& deadline_;
  int max_nodes_;
  DecisionGraph graph_;
  // Open addressing over node indices + 1 (0 free), by (variable, low, high).
  std::vector<std::int32_t> unique_;
  // A lossy cache of disjunctions, as large as the graph or more.
  PairCache cache_;
  MemoTable of_;  // ZBDD node -> reference of its union
};

// The unions of many families of one manager, as graphs of their own.
struct FamilyUnions {
  std::vector<DecisionGraph> graphs;
  std::vector<std::pair<int, int>> roots;  // by family: its graph and its reference there
};

// The unions of `families`, whose manager is only read. With `threads` 2 they are shared
// between this thread and one more, each with a FamilyUnion of its own (and the node cap
// each): the unions are independent of one another, and a union's graph below its root is
// the same whichever FamilyUnion made it. A failure of either (BddError,
// Deadline::DeadlinePassed) is thrown here once both have ended.
FamilyUnions UnionsOf(const ZbddManager& zbdd, bool literals,
                      const std::vector<ZbddManager::Ref>& families, Deadline& deadline,
                      int max_nodes, int threads);

}  // namespace ramivo
