// Shared by the tests of sets/: ZBDD families to and from plain sets of ascending elements.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "sets/zbdd.h"

namespace ramivo::testing {

// A set as its ascending elements; a family as a sorted set of them.
using Elements = std::vector<int>;
using SetFamily = std::set<Elements>;

// The sets of a family, read off its paths.
SetFamily Members(const ZbddManager& zbdd, ZbddManager::Ref family);
// A family built node by node from its sets.
ZbddManager::Ref Build(ZbddManager& zbdd, const SetFamily& family);

std::string Text(const SetFamily& family);

}  // namespace ramivo::testing
