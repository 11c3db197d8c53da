// Shared by the tests of sets/: functions as truth tables (random ones of several kinds), an
// ordered BDD made from a truth table by a reduction of the tests' own, "at least k of n" as
// an ordered BDD, and ZBDD families to and from plain sets of ascending elements.
#pragma once

#include <random>
#include <set>
#include <string>
#include <vector>

#include "sets/minimal_solutions.h"
#include "sets/zbdd.h"

namespace ramivo::testing {

// A set as its ascending elements; a family as a sorted set of them.
using Elements = std::vector<int>;
using SetFamily = std::set<Elements>;

// table[a] is the function at the assignment a: bit v of a is variable v.
using TruthTable = std::vector<char>;

// The reduced ordered BDD of `table` over `variables` variables, variable 0 at the root.
OrderedBdd BddOfTable(const TruthTable& table, int variables);

// The full decision tree of `table`: 2^variables - 1 nodes, redundant tests and all.
OrderedBdd FullTree(const TruthTable& table, int variables);

// "At least k of the n variables are true": node (i, j) tests variable i with j still needed.
OrderedBdd AtLeast(int k, int n);

// A random function of `variables` variables; `kind` picks one of kKinds kinds: random
// entries of density 1/10, 1/2 or 9/10, a monotone function of a few random sets, a union of
// a few random cubes with negated literals, a parity or threshold function.
constexpr int kKinds = 7;
TruthTable RandomTable(std::mt19937& random, int variables, int kind);

// The sets of a family, read off its paths.
SetFamily Members(const ZbddManager& zbdd, ZbddManager::Ref family);
// A family built node by node from its sets.
ZbddManager::Ref Build(ZbddManager& zbdd, const SetFamily& family);

std::string Text(const SetFamily& family);

}  // namespace ramivo::testing
