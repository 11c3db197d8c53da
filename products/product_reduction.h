// ReduceProducts: orders the stored products by ascending number of literals (stable) and
// drops every product that holds all the literals of one placed before it.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "core/analysis_state.h"

namespace ramivo {

// The reduction's working storage, sized to the store it reduces: the start of each literal
// count in the stable counting sort, the records' bits in an interleaved order (condition 1
// true, condition 1 false, condition 2 true, ...) as search keys, and a crit-bit tree over
// the kept products with the stack of its subset search.
struct ReductionStorage {
  explicit ReductionStorage(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : count_start(memory), keys(memory), nodes(memory), stack(memory) {}

  // An edge of the tree: the subtree it leads to (node index, or ~position for a single
  // product), the first key bit at which the products there differ (the key's length for a
  // single product), and one of them (rep: its sorted position and first 64 key bits); they
  // all agree on the bits before `bit`.
  struct Edge {
    std::uint64_t rep_bits;
    int ref;
    int bit;
    int rep;
  };
  struct Node {
    Edge child[2];  // by the edge's bit: products without it, products with it
  };
  struct Pending {
    const Edge* edge;
    int from;  // the bit decided by the branch into the edge
  };
  std::pmr::vector<int> count_start;
  std::pmr::vector<std::uint32_t> keys;
  std::pmr::vector<Node> nodes;
  std::pmr::vector<Pending> stack;
};

// Where the products in the store come from. The products of one path walk, unchanged since,
// never absorb one another (any two part at a node, one holding its condition negated where
// the other holds it plain), so for them the reduction is the sort alone.
enum class StoreOrigin { kAnyProducts, kOneWalk };

void ReduceProducts(AnalysisState& state, ReductionStorage& storage,
                    StoreOrigin origin = StoreOrigin::kAnyProducts);

}  // namespace ramivo
