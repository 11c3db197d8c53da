#include "sets/zbdd.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace ramivo {

namespace {

enum Operation : std::uint32_t {
  kUnionOp = 1,
  kIntersectionOp,
  kDifferenceOp,
  kWithoutOp,
  kProductOp,
  kMinimalOp,
  kOnSetOp,
  kOffSetOp,
  kConsistentOp,
  // The bounded product with bound k is operation kBoundedProductOp + k.
  kBoundedProductOp = 64,
};

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

std::uint64_t NodeHash(int variable, ZbddManager::Ref low, ZbddManager::Ref high) {
  return Mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(variable)) << 40) ^
             (static_cast<std::uint64_t>(low) << 20) ^ high ^
             (static_cast<std::uint64_t>(high) << 52));
}

std::uint64_t CacheHash(std::uint32_t operation, ZbddManager::Ref a, ZbddManager::Ref b) {
  return Mix((static_cast<std::uint64_t>(a) << 32 | b) ^
             (static_cast<std::uint64_t>(operation) << 59));
}

constexpr std::size_t kFirstCache = std::size_t{1} << 9;
constexpr std::size_t kLargestCache = std::size_t{1} << 22;  // 64 MiB of entries

}  // namespace

ZbddManager::ZbddManager(ZbddLimits limits) : limits_(std::move(limits)) {
  if (limits_.check_every == 0) limits_.check_every = 1;
  limits_.max_nodes = std::max<std::size_t>(limits_.max_nodes, 2);
  nodes_.push_back({kTerminalVariable, kEmpty, kEmpty});
  nodes_.push_back({kTerminalVariable, kEmpty, kEmpty});
  table_.assign(std::size_t{1} << 10, 0);
  cache_.resize(kFirstCache);
}

ZbddManager::Ref ZbddManager::Node(int variable, Ref low, Ref high) {
  if (variable < 0 || variable >= kTerminalVariable || low >= nodes_.size() ||
      high >= nodes_.size() || variable >= Variable(low) || variable >= Variable(high)) {
    throw std::invalid_argument("ZbddManager::Node: variable " + std::to_string(variable) +
                                " does not come before the elements of its parts");
  }
  return MakeNode(variable, low, high);
}

void ZbddManager::CapReached() const {
  throw ZbddNodeCapReached("the set families need more than " + std::to_string(limits_.max_nodes) +
                           " nodes");
}

void ZbddManager::Hold(std::size_t nodes) {
  if (nodes > limits_.max_nodes - std::min(limits_.max_nodes, nodes_.size() + held_)) {
    CapReached();
  }
  held_ += nodes;
}

ZbddManager::Ref ZbddManager::MakeNode(int variable, Ref low, Ref high) {
  if (high == kEmpty) return low;  // no set holds the variable
  const std::size_t mask = table_.size() - 1;
  std::size_t slot = NodeHash(variable, low, high) & mask;
  for (; table_[slot] != 0; slot = (slot + 1) & mask) {
    const NodeData& node = nodes_[table_[slot]];
    if (node.variable == variable && node.low == low && node.high == high) return table_[slot];
  }
  if (nodes_.size() + held_ >= limits_.max_nodes) CapReached();
  const Ref made = static_cast<Ref>(nodes_.size());
  nodes_.push_back({variable, low, high});
  table_[slot] = made;
  if (2 * nodes_.size() > table_.size()) GrowTable();
  return made;
}

void ZbddManager::GrowTable() {
  std::vector<Ref> table(2 * table_.size(), 0);
  const std::size_t mask = table.size() - 1;
  for (Ref f = 2; f < nodes_.size(); ++f) {
    const NodeData& node = nodes_[f];
    std::size_t slot = NodeHash(node.variable, node.low, node.high) & mask;
    while (table[slot] != 0) slot = (slot + 1) & mask;
    table[slot] = f;
  }
  table_ = std::move(table);
}

void ZbddManager::GrowCache() {
  std::vector<CacheEntry> cache(2 * cache_.size());
  const std::size_t mask = cache.size() - 1;
  for (const CacheEntry& entry : cache_) {
    if (entry.operation != 0) cache[CacheHash(entry.operation, entry.a, entry.b) & mask] = entry;
  }
  cache_ = std::move(cache);
  stored_ = 0;
}

bool ZbddManager::Cached(std::uint32_t operation, Ref a, Ref b, Ref& result) const {
  const CacheEntry& entry = cache_[CacheHash(operation, a, b) & (cache_.size() - 1)];
  if (entry.operation != operation || entry.a != a || entry.b != b) return false;
  result = entry.result;
  return true;
}

ZbddManager::Ref ZbddManager::Remember(std::uint32_t operation, Ref a, Ref b, Ref result) {
  cache_[CacheHash(operation, a, b) & (cache_.size() - 1)] = {operation, a, b, result};
  // The cache grows with the work: results stored twice over its size mean that entries
  // still needed are being replaced, and a small pair of families can need many results (the
  // sets of 29 of 59 elements without those of 30 of 59 visit some 10^5 pairs of nodes).
  if (++stored_ >= 2 * cache_.size() && cache_.size() < kLargestCache) GrowCache();
  return result;
}

// The operations run on an explicit stack of frames, not on the C++ stack: one path of a
// family can pass through as many nodes as there are variables (a family of 10^5 single
// events is a chain of 10^5 nodes). A frame steps through its stages; at each it either
// finishes with its result or asks for the result of another operation on parts of its
// arguments, which comes back in `value` when it steps again.

ZbddManager::Ref ZbddManager::Union(Ref f, Ref g) {
  return Run(kUnionOp, f, g);
}
ZbddManager::Ref ZbddManager::Intersection(Ref f, Ref g) {
  return Run(kIntersectionOp, f, g);
}
ZbddManager::Ref ZbddManager::Difference(Ref f, Ref g) {
  return Run(kDifferenceOp, f, g);
}
ZbddManager::Ref ZbddManager::Without(Ref f, Ref g) {
  return Run(kWithoutOp, f, g);
}
ZbddManager::Ref ZbddManager::Product(Ref f, Ref g) {
  return Run(kProductOp, f, g);
}
ZbddManager::Ref ZbddManager::Minimal(Ref f) {
  return Run(kMinimalOp, f, 0);
}
ZbddManager::Ref ZbddManager::BoundedProduct(Ref f, Ref g, int k) {
  if (k < 0) return kEmpty;
  if (static_cast<std::uint32_t>(k) >
      std::numeric_limits<std::uint32_t>::max() - kBoundedProductOp) {
    throw std::invalid_argument("ZbddManager::BoundedProduct: a bound too large");
  }
  return Run(kBoundedProductOp + static_cast<std::uint32_t>(k), f, g);
}
ZbddManager::Ref ZbddManager::Consistent(Ref f) {
  return Run(kConsistentOp, f, 0);
}
ZbddManager::Ref ZbddManager::OnSet(Ref f, int variable) {
  return variable < 0 ? kEmpty : Run(kOnSetOp, f, static_cast<Ref>(variable));
}
ZbddManager::Ref ZbddManager::OffSet(Ref f, int variable) {
  return variable < 0 ? f : Run(kOffSetOp, f, static_cast<Ref>(variable));
}

ZbddManager::Ref ZbddManager::Run(std::uint32_t operation, Ref f, Ref g) {
  const std::size_t base = stack_.size();
  stack_.push_back({operation, 0, f, g, 0, {}});
  Ref value = kEmpty;
  try {
    while (stack_.size() > base) {
      Call call;
      if (Step(stack_.back(), value, call)) {
        stack_.pop_back();
      } else {
        stack_.push_back({call.operation, 0, call.f, call.g, 0, {}});
      }
    }
  } catch (...) {
    stack_.resize(base);
    throw;
  }
  return value;
}

bool ZbddManager::Step(Frame& frame, Ref& value, Call& call) {
  auto ask = [&](std::uint32_t operation, Ref f, Ref g, std::uint32_t next) {
    call = {operation, f, g};
    frame.stage = next;
    return false;
  };
  auto finish = [&](Ref result) {
    value = result;
    return true;
  };
  auto keep = [&](Ref result) {
    value = Remember(frame.operation, frame.f, frame.g, result);
    return true;
  };
  // The two arguments as ordered for the cache; true when the result was there.
  auto start = [&](bool commutative) {
    if (commutative && frame.f > frame.g) std::swap(frame.f, frame.g);
    if (Cached(frame.operation, frame.f, frame.g, value)) return true;
    Tick();
    return false;
  };
  const Ref f = frame.f;
  const Ref g = frame.g;
  const NodeData a = nodes_[f];
  const std::uint32_t op = frame.operation;
  if (op == kProductOp || op >= kBoundedProductOp) {
    // The product, and the bounded one, whose sets with the first variable v of f and g hold
    // v and at most k - 1 more.
    const bool bounded = op >= kBoundedProductOp;
    const std::uint32_t less = bounded ? op - 1 : op;
    switch (frame.stage) {
      case 0: {
        if (f == kEmpty || g == kEmpty) return finish(kEmpty);
        if (!bounded && f == kUnit) return finish(g);
        if (!bounded && g == kUnit) return finish(f);
        if (f == kUnit && g == kUnit) return finish(kUnit);
        if (start(true)) return true;
        const NodeData x = nodes_[frame.f];
        const NodeData y = nodes_[frame.g];
        if (op == kBoundedProductOp) {
          // k = 0: the empty set where both hold it, at the ends of their low sides.
          if (x.variable < y.variable) return ask(op, x.low, frame.g, 9);
          if (x.variable > y.variable) return ask(op, frame.f, y.low, 9);
          return ask(op, x.low, y.low, 9);
        }
        frame.variable = std::min(x.variable, y.variable);
        if (x.variable < y.variable) return ask(op, x.low, frame.g, 1);
        if (x.variable > y.variable) return ask(op, frame.f, y.low, 3);
        return ask(op, x.low, y.low, 4);
      }
      case 1:
        frame.saved[0] = value;
        return ask(less, a.high, g, 2);
      case 2:
        return keep(MakeNode(frame.variable, frame.saved[0], value));
      case 3:
        frame.saved[0] = value;
        return ask(less, f, nodes_[g].high, 2);
      case 4:
        frame.saved[0] = value;
        return ask(less, a.high, nodes_[g].high, 5);
      case 5:
        frame.saved[1] = value;
        return ask(less, a.high, nodes_[g].low, 6);
      case 6:
        frame.saved[2] = value;
        return ask(less, a.low, nodes_[g].high, 7);
      case 7:
        return ask(kUnionOp, frame.saved[2], value, 8);
      case 8:
        return ask(kUnionOp, frame.saved[1], value, 2);
      default:
        return keep(value);
    }
  }
  switch (op) {
    case kUnionOp:
      switch (frame.stage) {
        case 0: {
          if (f == kEmpty) return finish(g);
          if (g == kEmpty || f == g) return finish(f);
          if (start(true)) return true;
          const NodeData x = nodes_[frame.f];
          const NodeData y = nodes_[frame.g];
          frame.variable = std::min(x.variable, y.variable);
          if (x.variable < y.variable) {
            frame.saved[0] = x.high;
            return ask(op, x.low, frame.g, 1);
          }
          if (x.variable > y.variable) {
            frame.saved[0] = y.high;
            return ask(op, frame.f, y.low, 1);
          }
          return ask(op, x.low, y.low, 2);
        }
        case 1:
          return keep(MakeNode(frame.variable, value, frame.saved[0]));
        case 2:
          frame.saved[0] = value;
          return ask(op, a.high, nodes_[g].high, 3);
        default:
          return keep(MakeNode(frame.variable, frame.saved[0], value));
      }
    case kIntersectionOp:
      switch (frame.stage) {
        case 0: {
          if (f == kEmpty || g == kEmpty) return finish(kEmpty);
          if (f == g) return finish(f);
          if (start(true)) return true;
          const NodeData x = nodes_[frame.f];
          const NodeData y = nodes_[frame.g];
          frame.variable = x.variable;
          if (x.variable < y.variable) return ask(op, x.low, frame.g, 1);
          if (x.variable > y.variable) return ask(op, frame.f, y.low, 1);
          return ask(op, x.low, y.low, 2);
        }
        case 1:
          return keep(value);
        case 2:
          frame.saved[0] = value;
          return ask(op, a.high, nodes_[g].high, 3);
        default:
          return keep(MakeNode(frame.variable, frame.saved[0], value));
      }
    case kDifferenceOp:
      switch (frame.stage) {
        case 0: {
          if (f == kEmpty || f == g) return finish(kEmpty);
          if (g == kEmpty) return finish(f);
          if (start(false)) return true;
          const NodeData y = nodes_[g];
          frame.variable = a.variable;
          if (a.variable < y.variable) return ask(op, a.low, g, 1);
          if (a.variable > y.variable) return ask(op, f, y.low, 4);
          return ask(op, a.low, y.low, 2);
        }
        case 1:
          return keep(MakeNode(frame.variable, value, a.high));
        case 2:
          frame.saved[0] = value;
          return ask(op, a.high, nodes_[g].high, 3);
        case 3:
          return keep(MakeNode(frame.variable, frame.saved[0], value));
        default:
          return keep(value);
      }
    case kWithoutOp:
      switch (frame.stage) {
        case 0: {
          if (g == kEmpty) return finish(f);
          // Every set contains the empty set, and every set of f one of f.
          if (f == kEmpty || g == kUnit || f == g) return finish(kEmpty);
          if (start(false)) return true;
          const NodeData y = nodes_[g];
          frame.variable = a.variable;
          if (a.variable < y.variable) return ask(op, a.low, g, 2);
          // No set of f holds y's variable, so no set of g that holds it lies within one.
          if (a.variable > y.variable) return ask(op, f, y.low, 1);
          return ask(op, a.low, y.low, 4);
        }
        case 1:
          return keep(value);
        case 2:
          frame.saved[0] = value;
          return ask(op, a.high, g, 3);
        case 3:
          return keep(MakeNode(frame.variable, frame.saved[0], value));
        case 4:
          // A set of f with the variable must avoid the sets of g both with and without it.
          frame.saved[0] = value;
          return ask(op, a.high, nodes_[g].low, 5);
        default:
          return ask(op, value, nodes_[g].high, 3);
      }
    case kMinimalOp:
      switch (frame.stage) {
        case 0:
          if (IsTerminal(f)) return finish(f);
          if (start(false)) return true;
          frame.variable = a.variable;
          return ask(op, a.low, 0, 1);
        case 1:
          // A set with the variable is minimal when it is minimal among those with it and
          // holds no set without it.
          frame.saved[0] = value;
          return ask(op, a.high, 0, 2);
        case 2:
          return ask(kWithoutOp, value, frame.saved[0], 3);
        default:
          return keep(MakeNode(frame.variable, frame.saved[0], value));
      }
    case kConsistentOp:
      switch (frame.stage) {
        case 0:
          if (IsTerminal(f)) return finish(f);
          if (start(false)) return true;
          frame.variable = a.variable;
          return ask(op, a.low, 0, 1);
        case 1: {
          frame.saved[0] = value;
          // The sets with 2i lose those that also hold 2i + 1, the next variable.
          Ref high = a.high;
          if (a.variable % 2 == 0 && nodes_[high].variable == a.variable + 1) {
            high = nodes_[high].low;
          }
          return ask(op, high, 0, 2);
        }
        default:
          return keep(MakeNode(frame.variable, frame.saved[0], value));
      }
    default:  // kOnSetOp, kOffSetOp: g is the variable
      switch (frame.stage) {
        case 0: {
          const int variable = static_cast<int>(g);
          if (a.variable > variable) return finish(op == kOnSetOp ? kEmpty : f);
          if (a.variable == variable) return finish(op == kOnSetOp ? a.high : a.low);
          if (start(false)) return true;
          frame.variable = a.variable;
          return ask(op, a.low, g, 1);
        }
        case 1:
          frame.saved[0] = value;
          return ask(op, a.high, g, 2);
        default:
          return keep(MakeNode(frame.variable, frame.saved[0], value));
      }
  }
}

std::size_t ZbddManager::NodeCount(Ref f) const {
  std::vector<char> seen(nodes_.size(), 0);
  std::vector<Ref> pending{f};
  std::size_t count = 0;
  while (!pending.empty()) {
    const Ref at = pending.back();
    pending.pop_back();
    if (IsTerminal(at) || seen[at]) continue;
    seen[at] = 1;
    ++count;
    pending.push_back(nodes_[at].low);
    pending.push_back(nodes_[at].high);
  }
  return count;
}

}  // namespace ramivo
