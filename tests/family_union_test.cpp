// The union of a family's sets as a BDD: against the plain union at every assignment, for
// families of variables and of literals (both literals of a variable side by side), several
// families in one graph or shared between two threads, the unions of the minimal cut sets with
// an element made from a monotone function's BDD, a family 200,000 elements deep, and the node
// cap and deadline.
#include "quant/family_union.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "support/set_families.h"

namespace ramivo {
namespace {

using testing::Build;
using testing::Elements;
using testing::SetFamily;

// The value of reference `f` at `assignment` (bit v: variable v).
bool Evaluate(const DecisionGraph& graph, int f, unsigned assignment) {
  while (graph.IsNode(f)) {
    const int i = graph.NodeOf(f);
    f = (assignment >> graph.variable[i] & 1) ? graph.high[i] : graph.low[i];
  }
  return f == 1;
}

// The union of the sets at `assignment`: an element is variable e, or with `literals` the
// literal e / 2, true for an even e and false for an odd one.
bool PlainUnion(const SetFamily& family, bool literals, unsigned assignment) {
  for (const Elements& set : family) {
    bool all = true;
    for (int e : set) {
      const bool value = assignment >> (literals ? e / 2 : e) & 1;
      all = all && (literals && e % 2 == 1 ? !value : value);
    }
    if (all) return true;
  }
  return false;
}

// Reduced and ordered: children before parents, variables growing downwards, no redundant
// test and no node twice.
void ExpectReducedOrdered(const DecisionGraph& graph) {
  std::set<std::tuple<int, int, int>> seen;
  for (int i = 0; i < graph.size(); ++i) {
    const int self = graph.terminals + i;
    EXPECT_NE(graph.low[i], graph.high[i]) << "node " << i;
    EXPECT_TRUE(seen.insert({graph.variable[i], graph.low[i], graph.high[i]}).second)
        << "node " << i;
    for (const int child : {graph.low[i], graph.high[i]}) {
      EXPECT_LT(child, self) << "node " << i;
      if (graph.IsNode(child)) {
        EXPECT_LT(graph.variable[i], graph.variable[graph.NodeOf(child)]) << "node " << i;
      }
    }
  }
}

SetFamily RandomFamily(std::mt19937& random, int elements) {
  SetFamily family;
  const int sets = static_cast<int>(random() % 9);
  for (int s = 0; s < sets; ++s) {
    Elements set;
    for (int e = 0; e < elements; ++e) {
      if (random() % 3 == 0) set.push_back(e);
    }
    family.insert(set);
  }
  return family;
}

TEST(FamilyUnion, EqualsThePlainUnionAtEveryAssignment) {
  std::mt19937 random(7);
  for (const bool literals : {false, true}) {
    // All the families of one kind share one manager and one graph, so later unions meet the
    // nodes and cached disjunctions of earlier ones.
    ZbddManager zbdd;
    Deadline deadline(std::chrono::seconds(60));
    FamilyUnion unions(zbdd, literals, deadline, 1 << 20);
    const int variables = 7;
    std::vector<std::pair<SetFamily, int>> made;
    for (int round = 0; round < 300; ++round) {
      const SetFamily family = RandomFamily(random, literals ? 2 * variables : variables);
      made.emplace_back(family, unions.Of(Build(zbdd, family)));
    }
    const DecisionGraph graph = unions.graph();
    ExpectReducedOrdered(graph);
    for (const auto& [family, root] : made) {
      for (unsigned a = 0; a < 1u << variables; ++a) {
        ASSERT_EQ(Evaluate(graph, root, a), PlainUnion(family, literals, a))
            << (literals ? "literals " : "variables ") << testing::Text(family) << " at " << a;
      }
    }
    // The disjunction of two unions is the union of both families.
    for (int i = 0; i + 1 < static_cast<int>(made.size()); i += 2) {
      const int both = unions.Or(made[i].second, made[i + 1].second);
      for (unsigned a = 0; a < 1u << variables; ++a) {
        ASSERT_EQ(
            Evaluate(unions.graph(), both, a),
            PlainUnion(made[i].first, literals, a) || PlainUnion(made[i + 1].first, literals, a));
      }
    }
  }
}

// {0, 2, 4, ...} and {1, 3, 5, ...}: the root's union is the disjunction of two chains as
// deep as the family, which must not need a call stack as deep.
TEST(FamilyUnion, FamilyDeeperThanACallStack) {
  const int n = 200000;
  ZbddManager zbdd;
  ZbddManager::Ref evens = ZbddManager::kUnit, odds = ZbddManager::kUnit;
  for (int e = n - 1; e >= 1; --e) {
    ZbddManager::Ref& chain = e % 2 == 0 ? evens : odds;
    chain = zbdd.Node(e, ZbddManager::kEmpty, chain);
  }
  const ZbddManager::Ref family = zbdd.Node(0, odds, evens);
  Deadline deadline(std::chrono::seconds(60));
  FamilyUnion unions(zbdd, false, deadline, 1 << 22);
  const int root = unions.Of(family);
  const DecisionGraph& graph = unions.graph();
  std::vector<char> all(n, 1);
  auto at = [&](const std::vector<char>& values) {
    int f = root;
    while (graph.IsNode(f)) {
      const int i = graph.NodeOf(f);
      f = values[graph.variable[i]] ? graph.high[i] : graph.low[i];
    }
    return f == 1;
  };
  EXPECT_TRUE(at(all));
  std::vector<char> one_odd_false = all;
  one_odd_false[n - 1 - (n % 2 == 0 ? 0 : 1)] = 0;
  EXPECT_TRUE(at(one_odd_false));  // the evens hold
  std::vector<char> both_broken = one_odd_false;
  both_broken[0] = 0;
  both_broken[2] = 0;
  EXPECT_FALSE(at(both_broken));
}

// The value of family i's union at `assignment`, through its layer and the base.
bool EvaluateUnion(const FamilyUnions& unions, std::size_t i, unsigned assignment) {
  int f = unions.roots[i];
  while (true) {
    const bool own = i > 0 && f >= unions.layers[i - 1].terminals;
    const DecisionGraph& graph = own ? unions.layers[i - 1] : unions.base;
    if (!graph.IsNode(f)) return f == 1;
    const int n = graph.NodeOf(f);
    f = (assignment >> graph.variable[n] & 1) ? graph.high[n] : graph.low[n];
  }
}

// The first family's union is the base of the others': the unions of its sub-families (the
// sets with an element, without it, both as the manager makes that family and as OnSetOf makes
// its union from the whole family; the families below a node) are made over it on one thread or
// two, and give the plain unions and, to the bit, the same probabilities either way, within 1e-12
// of the sum over all assignments. A family whose union the base holds makes no node. A failure on
// the second thread reaches the caller.
TEST(FamilyUnion, UnionsOverTheFirstFamilysAreThosePlain) {
  std::mt19937 random(11);
  const int variables = 7;
  const std::vector<double> q = {0.1, 0.5, 0.9, 0.01, 0.3, 0.7, 0.25};
  for (int round = 0; round < 40; ++round) {
    ZbddManager zbdd;
    SetFamily first;
    while (first.size() < 4) first = RandomFamily(random, variables);
    const ZbddManager::Ref whole = Build(zbdd, first);
    std::vector<SetFamily> plain{first};
    std::vector<FamilyPart> families{{whole}};
    for (int e = 0; e < variables; ++e) {
      SetFamily with;  // the sets with e, each without it
      for (Elements set : first) {
        const auto at = std::find(set.begin(), set.end(), e);
        if (at == set.end()) continue;
        set.erase(at);
        with.insert(set);
      }
      // Made by the manager, and made by the union alone from the whole family.
      plain.push_back(with);
      families.push_back({zbdd.OnSet(whole, e)});
      plain.push_back(with);
      families.push_back({whole, e});
    }
    plain.push_back(RandomFamily(random, variables));
    families.push_back({Build(zbdd, plain.back())});
    // Below the root: a family the base's union already holds.
    const ZbddManager::Ref below = zbdd.Low(whole);
    plain.push_back({});
    for (const Elements& set : first) {
      if (set.empty() || set[0] != zbdd.Variable(whole)) plain.back().insert(set);
    }
    families.push_back({below});

    std::vector<std::vector<double>> probability;
    for (const int threads : {1, 2}) {
      Deadline deadline(std::chrono::seconds(60));
      const FamilyUnions unions = UnionsOf(zbdd, false, families, deadline, 1 << 20, threads);
      ExpectReducedOrdered(unions.base);
      EXPECT_EQ(unions.layers.back().size(), 0) << testing::Text(first);
      const std::vector<double> p = UnionProbabilities<double>(unions, q);
      for (std::size_t i = 0; i < families.size(); ++i) {
        double sum = 0;
        for (unsigned a = 0; a < 1u << variables; ++a) {
          const bool value = EvaluateUnion(unions, i, a);
          ASSERT_EQ(value, PlainUnion(plain[i], false, a))
              << threads << " threads, " << testing::Text(plain[i]) << " at " << a;
          double weight = 1;
          for (int v = 0; v < variables; ++v) weight *= (a >> v & 1) ? q[v] : 1 - q[v];
          if (value) sum += weight;
        }
        EXPECT_NEAR(p[i], sum, 1e-12);
      }
      probability.push_back(p);
    }
    EXPECT_EQ(probability[0], probability[1]);
  }

  // The third family, the second thread's, needs more nodes than the cap leaves.
  ZbddManager zbdd;
  const SetFamily small = {{0}};
  const SetFamily large = {{0, 3}, {1, 4}, {2, 5}, {0, 1, 2}};
  Deadline deadline(std::chrono::seconds(60));
  try {
    UnionsOf(zbdd, false, {{Build(zbdd, small)}, {Build(zbdd, {{1}})}, {Build(zbdd, large)}},
             deadline, 3, 2);
    FAIL() << "no node cap";
  } catch (const BddError& error) {
    EXPECT_EQ(error.failure(), BddFailure::kNodeLimit);
  }
}

// A random monotone function of `variables` variables: a few random sets' union, or the
// upward closure of a sparse random table.
testing::TruthTable RandomMonotone(std::mt19937& random, int variables) {
  testing::TruthTable table = testing::RandomTable(random, variables, random() % 2 == 0 ? 3 : 0);
  for (int v = 0; v < variables; ++v) {
    for (unsigned a = 0; a < table.size(); ++a) {
      if (a >> v & 1) table[a] = table[a] || table[a & ~(1u << v)];
    }
  }
  return table;
}

// The unions of the minimal cut sets with an element made from a monotone function's BDD and
// its nodes' high sides (ClosureOf) are the very references OnSetOf makes from the family,
// for reduced BDDs and for full decision trees (redundant tests, nodes that are false); UnionsOf
// with such parts gives the plain unions and, to the bit, the probabilities of the family's,
// on one thread or two. Parts from a BDD without its sides, and sides that are not one per
// node, are refused.
TEST(FamilyUnion, UnionsFromTheFunctionsBddAreThoseFromItsFamily) {
  std::mt19937 random(2026);
  const std::vector<double> q = {0.1, 0.5, 0.9, 0.01, 0.3, 0.7, 0.25, 0.6};
  for (int round = 0; round < 60; ++round) {
    const int variables = 1 + round % 8;
    const testing::TruthTable table = RandomMonotone(random, variables);
    for (const bool tree : {false, true}) {
      const OrderedBdd bdd =
          tree ? testing::FullTree(table, variables) : testing::BddOfTable(table, variables);
      ZbddManager zbdd;
      std::vector<ZbddManager::Ref> high;
      const ZbddManager::Ref whole = MinimalCutSets(zbdd, bdd, kNoOrderLimit, &high);
      const SetFamily cut_sets = testing::Members(zbdd, whole);
      SCOPED_TRACE(testing::Text(cut_sets) + (tree ? " as a full tree" : ""));
      ASSERT_EQ(high.size(), bdd.variable.size());
      const CutSetSides sides(bdd, high);

      Deadline deadline(std::chrono::seconds(60));
      FamilyUnion base(zbdd, false, deadline, 1 << 20);
      base.Of(whole);
      std::vector<FamilyPart> plain_parts{{whole}}, bdd_parts{{whole}};
      std::vector<SetFamily> plain{cut_sets};
      for (int e = 0; e < variables; ++e) {
        // One graph for both, as OnSetOf's memo holds one element's unions.
        FamilyUnion layer(zbdd, false, deadline, 1 << 20, &base);
        EXPECT_EQ(layer.ClosureOf(sides, e), layer.OnSetOf(whole, e)) << "element " << e;
        plain_parts.push_back({whole, e});
        bdd_parts.push_back({whole, e, true});
        plain.emplace_back();
        for (Elements set : cut_sets) {
          const auto at = std::find(set.begin(), set.end(), e);
          if (at == set.end()) continue;
          set.erase(at);
          plain.back().insert(set);
        }
      }
      const std::vector<double> p_values(q.begin(), q.begin() + variables);
      for (const int threads : {1, 2}) {
        Deadline each(std::chrono::seconds(60));
        const FamilyUnions from_family = UnionsOf(zbdd, false, plain_parts, each, 1 << 20, threads);
        const FamilyUnions from_bdd =
            UnionsOf(zbdd, false, bdd_parts, each, 1 << 20, threads, &sides);
        for (std::size_t i = 0; i < plain.size(); ++i) {
          for (unsigned a = 0; a < 1u << variables; ++a) {
            ASSERT_EQ(EvaluateUnion(from_bdd, i, a), PlainUnion(plain[i], false, a))
                << threads << " threads, part " << i << " at " << a;
          }
        }
        EXPECT_EQ(UnionProbabilities<double>(from_bdd, p_values),
                  UnionProbabilities<double>(from_family, p_values));
      }
    }
  }

  ZbddManager zbdd;
  Deadline deadline(std::chrono::seconds(60));
  const ZbddManager::Ref family = Build(zbdd, {{0}, {1}});
  EXPECT_THROW(UnionsOf(zbdd, false, {{family}, {family, 0, true}}, deadline, 1 << 20, 1),
               std::invalid_argument);
  const OrderedBdd two = testing::BddOfTable({0, 1, 1, 1}, 2);
  EXPECT_THROW(CutSetSides(two, std::vector<ZbddManager::Ref>(1)), std::invalid_argument);
}

TEST(FamilyUnion, NodeCapAndDeadlineEndIt) {
  ZbddManager zbdd;
  const SetFamily family = {{0, 3}, {1, 4}, {2, 5}, {0, 1, 2}};
  {
    Deadline deadline(std::chrono::seconds(60));
    FamilyUnion unions(zbdd, false, deadline, 3);
    try {
      unions.Of(Build(zbdd, family));
      FAIL() << "no node cap";
    } catch (const BddError& error) {
      EXPECT_EQ(error.failure(), BddFailure::kNodeLimit);
    }
  }
  {
    Deadline deadline(std::chrono::seconds(0));
    FamilyUnion unions(zbdd, false, deadline, 1 << 20);
    EXPECT_THROW(unions.Of(Build(zbdd, family)), Deadline::DeadlinePassed);
  }
}

}  // namespace
}  // namespace ramivo
