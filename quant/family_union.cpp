#include "quant/family_union.h"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>

#include "quant/bdd_session.h"

namespace ramivo {

namespace {

constexpr std::size_t kFirstSlots = 1 << 12;

std::uint64_t Pair(int a, int b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
         static_cast<std::uint32_t>(b);
}

std::size_t NodeHash(int v, int low, int high) {
  return MixBits(Pair(low, high) ^ (static_cast<std::uint64_t>(v) * 0x9e3779b97f4a7c15ULL));
}

}  // namespace

FamilyUnion::FamilyUnion(const ZbddManager& zbdd, bool literals, Deadline& deadline, int max_nodes)
    : zbdd_(zbdd),
      literals_(literals),
      deadline_(deadline),
      max_nodes_(max_nodes),
      unique_(kFirstSlots, 0),
      cache_(kFirstSlots) {}

int FamilyUnion::MakeNode(int v, int low, int high) {
  if (low == high) return low;
  const std::size_t mask = unique_.size() - 1;
  std::size_t slot = NodeHash(v, low, high) & mask;
  for (; unique_[slot] != 0; slot = (slot + 1) & mask) {
    const int i = unique_[slot] - 1;
    if (graph_.variable[i] == v && graph_.low[i] == low && graph_.high[i] == high) return i + 2;
  }
  if (graph_.size() >= max_nodes_) {
    throw BddError(BddFailure::kNodeLimit, "the union's BDD node table is full");
  }
  graph_.variable.push_back(v);
  graph_.low.push_back(low);
  graph_.high.push_back(high);
  unique_[slot] = graph_.size();
  if (4 * static_cast<std::size_t>(graph_.size()) >= 3 * unique_.size()) GrowUnique();
  return graph_.size() + 1;
}

void FamilyUnion::GrowUnique() {
  std::vector<std::int32_t> grown(2 * unique_.size(), 0);
  const std::size_t mask = grown.size() - 1;
  for (int i = 0; i < graph_.size(); ++i) {
    std::size_t slot = NodeHash(graph_.variable[i], graph_.low[i], graph_.high[i]) & mask;
    while (grown[slot] != 0) slot = (slot + 1) & mask;
    grown[slot] = i + 1;
  }
  unique_.swap(grown);
  // The cache keeps pace with the graph; what it held is dropped, as a lossy cache may.
  cache_.Reset(unique_.size());
}

bool FamilyUnion::Known(int a, int b, int& result) const {
  if (a == 1 || b == 1) {
    result = 1;
  } else if (a == 0 || a == b) {
    result = b;
  } else if (b == 0) {
    result = a;
  } else {
    if (a > b) std::swap(a, b);
    if (!cache_.Find(a, b, result)) return false;
  }
  return true;
}

void FamilyUnion::Remember(int a, int b, int result) {
  if (a > b) std::swap(a, b);
  cache_.Insert(a, b, result);
}

int FamilyUnion::Or(int a, int b) {
  int result;
  if (Known(a, b, result)) return result;
  // A frame waits for its low side's disjunction (stage 1), then for its high side's.
  struct Frame {
    int a, b, low, stage;
  };
  std::vector<Frame> stack{{a, b, 0, 0}};
  int returned = 0;
  while (true) {
    Frame& frame = stack.back();
    const int v = std::min(Variable(frame.a), Variable(frame.b));
    if (frame.stage == 0) {
      deadline_.Tick();
      frame.stage = 1;
      const int a0 = Low(frame.a, v), b0 = Low(frame.b, v);
      if (!Known(a0, b0, returned)) {
        stack.push_back({a0, b0, 0, 0});
        continue;
      }
    }
    if (frame.stage == 1) {
      frame.low = returned;
      frame.stage = 2;
      const int a1 = High(frame.a, v), b1 = High(frame.b, v);
      if (!Known(a1, b1, returned)) {
        stack.push_back({a1, b1, 0, 0});
        continue;
      }
    }
    returned = MakeNode(v, frame.low, returned);
    Remember(frame.a, frame.b, returned);
    stack.pop_back();
    if (stack.empty()) return returned;
  }
}

// Children first, on a stack of its own. The union of a node of element x is x's literal and
// the union of the sets with x, or the union of the sets without x: where the literal holds,
// (without ∪ with), and elsewhere without. Of a literal's two elements, 2v comes first, so the
// union below a node of 2v may test v at its top: its side is taken there.
int FamilyUnion::Of(ZbddManager::Ref root) {
  auto known = [&](ZbddManager::Ref f, int& value) {
    if (ZbddManager::IsTerminal(f)) {
      value = f == ZbddManager::kUnit ? 1 : 0;
      return true;
    }
    std::uint32_t found;
    if (!of_.Find(f, found)) return false;
    value = static_cast<int>(found);
    return true;
  };
  int value = 0;
  if (known(root, value)) return value;
  std::vector<ZbddManager::Ref> stack{root};
  while (!stack.empty()) {
    const ZbddManager::Ref f = stack.back();
    int without, high;
    const bool low_known = known(zbdd_.Low(f), without);
    const bool high_known = known(zbdd_.High(f), high);
    if (!low_known || !high_known) {
      if (!low_known) stack.push_back(zbdd_.Low(f));
      if (!high_known) stack.push_back(zbdd_.High(f));
      continue;
    }
    stack.pop_back();
    if (known(f, value)) continue;  // made meanwhile, below another node
    const int element = zbdd_.Variable(f);
    const int with = Or(without, high);
    const bool negated = literals_ && element % 2 == 1;
    const int v = literals_ ? element / 2 : element;
    const int when_true = negated ? without : with;
    const int when_false = negated ? with : without;
    value = MakeNode(v, Low(when_false, v), High(when_true, v));
    of_.Insert(f, static_cast<std::uint32_t>(value));
  }
  known(root, value);
  return value;
}

FamilyUnions UnionsOf(const ZbddManager& zbdd, bool literals,
                      const std::vector<ZbddManager::Ref>& families, Deadline& deadline,
                      int max_nodes, int threads) {
  const int parts = threads > 1 && families.size() > 1 ? 2 : 1;
  FamilyUnions unions;
  unions.graphs.resize(parts);
  unions.roots.resize(families.size());
  // The second part has a deadline of its own, which ends when this one does.
  Deadline second = deadline;
  auto make = [&](int part) {
    FamilyUnion of(zbdd, literals, part == 0 ? deadline : second, max_nodes);
    // Every other family, so that both parts get deep and shallow ones alike.
    for (std::size_t i = part; i < families.size(); i += parts) {
      unions.roots[i] = {part, of.Of(families[i])};
    }
    unions.graphs[part] = of.TakeGraph();
  };
  std::exception_ptr failure;
  std::thread apart;
  if (parts == 2) {
    apart = std::thread([&] {
      try {
        make(1);
      } catch (...) {
        failure = std::current_exception();
      }
    });
  }
  try {
    make(0);
  } catch (...) {
    if (apart.joinable()) apart.join();
    throw;
  }
  if (apart.joinable()) apart.join();
  if (failure) std::rethrow_exception(failure);
  return unions;
}

}  // namespace ramivo
