#include "support/set_families.h"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

namespace ramivo::testing {

OrderedBdd BddOfTable(const TruthTable& table, int variables) {
  OrderedBdd bdd;
  bdd.variables = variables;
  std::map<std::tuple<int, int, int>, int> unique;
  // The function with variables 0 .. v-1 fixed as in `fixed`, from variable v on.
  std::function<int(int, unsigned)> make = [&](int v, unsigned fixed) -> int {
    if (v == variables) return table[fixed] ? 1 : 0;
    const int low = make(v + 1, fixed);
    const int high = make(v + 1, fixed | 1u << v);
    if (low == high) return low;
    auto [at, added] = unique.emplace(std::make_tuple(v, low, high), 0);
    if (added) {
      bdd.variable.push_back(v);
      bdd.low.push_back(low);
      bdd.high.push_back(high);
      at->second = static_cast<int>(bdd.variable.size()) + 1;
    }
    return at->second;
  };
  bdd.root = make(0, 0);
  return bdd;
}

OrderedBdd FullTree(const TruthTable& table, int variables) {
  OrderedBdd tree;
  tree.variables = variables;
  std::function<int(int, unsigned)> make = [&](int v, unsigned fixed) -> int {
    if (v == variables) return table[fixed] ? 1 : 0;
    const int low = make(v + 1, fixed);
    const int high = make(v + 1, fixed | 1u << v);
    tree.variable.push_back(v);
    tree.low.push_back(low);
    tree.high.push_back(high);
    return static_cast<int>(tree.variable.size()) + 1;
  };
  tree.root = make(0, 0);
  return tree;
}

OrderedBdd AtLeast(int k, int n) {
  OrderedBdd bdd;
  bdd.variables = n;
  std::map<std::pair<int, int>, int> made;
  std::function<int(int, int)> make = [&](int i, int needed) -> int {
    if (needed == 0) return 1;
    if (n - i < needed) return 0;
    auto found = made.find({i, needed});
    if (found != made.end()) return found->second;
    const int low = make(i + 1, needed);
    const int high = make(i + 1, needed - 1);
    bdd.variable.push_back(i);
    bdd.low.push_back(low);
    bdd.high.push_back(high);
    const int reference = static_cast<int>(bdd.variable.size()) + 1;
    made[{i, needed}] = reference;
    return reference;
  };
  bdd.root = make(0, k);
  return bdd;
}

TruthTable RandomTable(std::mt19937& random, int variables, int kind) {
  const unsigned points = 1u << variables;
  const unsigned all = points - 1;
  TruthTable table(points, 0);
  auto chance = [&](int in) { return static_cast<int>(random() % in) == 0; };
  switch (kind) {
    case 0:
    case 1:
    case 2: {
      const int in = kind == 0 ? 10 : 2;
      for (unsigned a = 0; a < points; ++a) table[a] = kind == 2 ? !chance(10) : chance(in);
      break;
    }
    case 3: {  // monotone: above one of a few random sets
      const int sets = 1 + static_cast<int>(random() % 6);
      for (int s = 0; s < sets; ++s) {
        unsigned set = 0;
        for (int v = 0; v < variables; ++v) set |= chance(3) ? 1u << v : 0;
        for (unsigned a = 0; a < points; ++a) table[a] |= (a & set) == set;
      }
      break;
    }
    case 4: {  // a union of cubes with literals of both signs
      const int cubes = 1 + static_cast<int>(random() % 6);
      for (int c = 0; c < cubes; ++c) {
        unsigned care = 0;
        for (int v = 0; v < variables; ++v) care |= chance(3) ? 1u << v : 0;
        const unsigned value = static_cast<unsigned>(random()) & care;
        for (unsigned a = 0; a < points; ++a) table[a] |= (a & care) == value;
      }
      break;
    }
    case 5: {  // parity of some variables, or its complement
      const unsigned care = (static_cast<unsigned>(random()) & all) | 1u;
      const bool odd = chance(2);
      for (unsigned a = 0; a < points; ++a)
        table[a] = (__builtin_popcount(a & care) % 2 == 1) == odd;
      break;
    }
    default: {  // at least k of some variables, some of them negated
      const unsigned care = (static_cast<unsigned>(random()) & all) | 1u;
      const unsigned negated = static_cast<unsigned>(random()) & care & (chance(2) ? 0 : all);
      const int k = 1 + static_cast<int>(random() % __builtin_popcount(care));
      for (unsigned a = 0; a < points; ++a)
        table[a] = __builtin_popcount((a ^ negated) & care) >= k;
      break;
    }
  }
  return table;
}

SetFamily Members(const ZbddManager& zbdd, ZbddManager::Ref family) {
  SetFamily members;
  Elements path;
  std::function<void(ZbddManager::Ref)> walk = [&](ZbddManager::Ref f) {
    if (f == ZbddManager::kEmpty) return;
    if (f == ZbddManager::kUnit) {
      members.insert(path);
      return;
    }
    walk(zbdd.Low(f));
    path.push_back(zbdd.Variable(f));
    walk(zbdd.High(f));
    path.pop_back();
  };
  walk(family);
  return members;
}

ZbddManager::Ref Build(ZbddManager& zbdd, const SetFamily& family) {
  if (family.empty()) return ZbddManager::kEmpty;
  int first = ZbddManager::kTerminalVariable;
  for (const Elements& set : family) {
    if (!set.empty()) first = std::min(first, set.front());
  }
  if (first == ZbddManager::kTerminalVariable) return ZbddManager::kUnit;  // only the empty set
  SetFamily without, with;
  for (const Elements& set : family) {
    if (!set.empty() && set.front() == first) {
      with.insert(Elements(set.begin() + 1, set.end()));
    } else {
      without.insert(set);
    }
  }
  const ZbddManager::Ref low = Build(zbdd, without);
  return zbdd.Node(first, low, Build(zbdd, with));
}

std::string Text(const SetFamily& family) {
  std::string text = "{";
  for (const Elements& set : family) {
    text += " {";
    for (std::size_t i = 0; i < set.size(); ++i) text += (i ? " " : "") + std::to_string(set[i]);
    text += "}";
  }
  return text + " }";
}

}  // namespace ramivo::testing
