#include "quant/cube_families.h"

#include <unordered_map>
#include <utility>

namespace ramivo {

namespace {

bool IsFalse(const bdd& f) {
  return f == bddfalse;
}
bool IsTrue(const bdd& f) {
  return f == bddtrue;
}
bool IsTerminal(const bdd& f) {
  return IsFalse(f) || IsTrue(f);
}

// Results by the id of their argument. The argument is kept with its result: an id freed by
// BuDDy's garbage collection could otherwise come back as another function.
using Memo = std::unordered_map<int, std::pair<bdd, bdd>>;

const bdd* Find(const Memo& memo, const bdd& f) {
  auto found = memo.find(f.id());
  return found == memo.end() ? nullptr : &found->second.second;
}

bdd Remember(Memo& memo, const bdd& f, bdd result) {
  memo.emplace(f.id(), std::make_pair(f, result));
  return result;
}

bdd Hull(const bdd& f, Memo& memo, Deadline& deadline) {
  if (IsTerminal(f)) return f;
  if (const bdd* known = Find(memo, f)) return *known;
  deadline.Tick();
  const bdd low = Hull(bdd_low(f), memo, deadline);
  const bdd high = Hull(bdd_high(f), memo, deadline);
  return Remember(memo, f, BddSession::Node(bdd_var(f), BddSession::Or(high, low), low));
}

// MinimalPoints for one block. A family reached at level b from a node at level a must say
// that the variables a+1 .. b-1 are 0 in all its members: Padded puts those nodes in.
class MinimalPointsOf {
 public:
  MinimalPointsOf(int first, int end, Deadline& deadline) : first_(first), deadline_(deadline) {
    // zeros_[l - first]: every variable from l to the block's end is 0.
    zeros_.resize(static_cast<std::size_t>(end - first + 1));
    zeros_.back() = bddtrue;
    for (int level = end - 1; level >= first; --level) {
      zeros_[level - first] = BddSession::Node(level, bddfalse, zeros_[level - first + 1]);
    }
  }

  bdd Padded(const bdd& h, int from) {
    bdd family = Of(h);
    if (IsFalse(family)) return family;
    if (IsTrue(family)) return zeros_[from - first_];
    for (int level = bdd_var(family) - 1; level >= from; --level) {
      family = BddSession::Node(level, bddfalse, family);
    }
    return family;
  }

 private:
  // The minimal points over the variables from h's own level on (true: none left to set).
  bdd Of(const bdd& h) {
    if (IsTerminal(h)) return h;
    if (const bdd* known = Find(memo_, h)) return *known;
    deadline_.Tick();
    const int level = bdd_var(h);
    const bdd low = bdd_low(h);
    // With the variable set, a minimal point of the high side is minimal for h unless it is
    // a true point of the low side (h is monotone: the low side lies below the high side).
    const bdd with = BddSession::AndNot(Padded(bdd_high(h), level + 1), low);
    const bdd without = Padded(low, level + 1);
    return Remember(memo_, h, BddSession::Node(level, with, without));
  }

  int first_;
  Deadline& deadline_;
  std::vector<bdd> zeros_;
  Memo memo_;
};

class ImplicantsOf {
 public:
  ImplicantsOf(int conditions, int literal_first, Deadline& deadline)
      : conditions_(conditions), literal_first_(literal_first), deadline_(deadline) {}

  // The implicants of f, over the literals of the conditions from `from` on.
  bdd Padded(const bdd& f, int from) {
    if (IsTrue(f)) return f;
    if (IsFalse(f)) return Contradictions(from);
    bdd implicants = Of(f);
    const int level = bdd_var(f);
    // A condition f does not test: a cube may hold either literal of it, or neither, or both.
    for (int condition = level - 1; condition >= from; --condition) {
      implicants = Pair(condition, bddtrue, implicants, implicants, implicants);
    }
    return implicants;
  }

 private:
  // The node over condition c's two literals: c true only, c false only, neither; both true
  // is a contradictory cube (`both`).
  bdd Pair(int condition, const bdd& both, const bdd& positive, const bdd& negative,
           const bdd& neither) {
    const int plus = literal_first_ + 2 * condition;
    return BddSession::Node(plus, BddSession::Node(plus + 1, both, positive),
                            BddSession::Node(plus + 1, negative, neither));
  }

  bdd Of(const bdd& f) {
    if (IsTerminal(f)) return f;
    if (const bdd* known = Find(memo_, f)) return *known;
    deadline_.Tick();
    const int condition = bdd_var(f);
    const bdd high = bdd_high(f);
    const bdd low = bdd_low(f);
    // A cube without either literal of the condition implies f when it implies both sides.
    const bdd both_sides = BddSession::And(high, low);
    return Remember(memo_, f,
                    Pair(condition, bddtrue, Padded(high, condition + 1),
                         Padded(low, condition + 1), Padded(both_sides, condition + 1)));
  }

  // The implicants of false over the conditions from `from` on: the contradictory cubes.
  const bdd& Contradictions(int from) {
    if (contradictions_.empty()) {
      contradictions_.resize(static_cast<std::size_t>(conditions_ + 1));
      contradictions_.back() = bddfalse;
      for (int condition = conditions_ - 1; condition >= 0; --condition) {
        const bdd& below = contradictions_[condition + 1];
        contradictions_[condition] = Pair(condition, bddtrue, below, below, below);
      }
    }
    return contradictions_[from];
  }

  int conditions_;
  int literal_first_;
  Deadline& deadline_;
  Memo memo_;
  std::vector<bdd> contradictions_;
};

std::uint64_t Count(const bdd& family, std::uint64_t cap,
                    std::unordered_map<int, std::uint64_t>& memo) {
  if (IsFalse(family)) return 0;
  if (IsTrue(family)) return 1;
  auto found = memo.find(family.id());
  if (found != memo.end()) return found->second;
  std::uint64_t count = Count(bdd_low(family), cap, memo);
  if (count < cap) count += Count(bdd_high(family), cap, memo);
  if (count > cap) count = cap;
  memo.emplace(family.id(), count);
  return count;
}

PathCount CountAll(const bdd& family, std::unordered_map<int, PathCount>& memo) {
  if (IsFalse(family)) return PathCount();
  if (IsTrue(family)) return PathCount(1);
  auto found = memo.find(family.id());
  if (found != memo.end()) return found->second;
  PathCount count = CountAll(bdd_low(family), memo);
  count += CountAll(bdd_high(family), memo);
  memo.emplace(family.id(), count);
  return count;
}

void List(const bdd& family, std::vector<int>& elements, Deadline& deadline,
          const std::function<void(const std::vector<int>&)>& member) {
  if (IsFalse(family)) return;
  if (IsTrue(family)) {
    member(elements);
    return;
  }
  deadline.Tick();
  List(bdd_low(family), elements, deadline, member);
  elements.push_back(bdd_var(family));
  List(bdd_high(family), elements, deadline, member);
  elements.pop_back();
}

}  // namespace

bdd MonotoneHull(const bdd& f, Deadline& deadline) {
  Memo memo;
  return Hull(f, memo, deadline);
}

bdd MinimalPoints(const bdd& h, int first, int end, Deadline& deadline) {
  MinimalPointsOf minimal(first, end, deadline);
  return minimal.Padded(h, first);
}

bdd ImplicantFunction(const bdd& f, int conditions, int literal_first, Deadline& deadline) {
  ImplicantsOf implicants(conditions, literal_first, deadline);
  return implicants.Padded(f, 0);
}

bdd ContradictoryCubes(int conditions, int literal_first) {
  Deadline unused(std::chrono::hours(1));
  ImplicantsOf implicants(conditions, literal_first, unused);
  return implicants.Padded(bddfalse, 0);
}

std::uint64_t CountMembers(const bdd& family, std::uint64_t cap) {
  std::unordered_map<int, std::uint64_t> memo;
  return Count(family, cap, memo);
}

PathCount CountAllMembers(const bdd& family) {
  std::unordered_map<int, PathCount> memo;
  return CountAll(family, memo);
}

void ListMembers(const bdd& family, Deadline& deadline,
                 const std::function<void(const std::vector<int>&)>& member) {
  std::vector<int> elements;
  List(family, elements, deadline, member);
}

}  // namespace ramivo
