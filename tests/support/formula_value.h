// The value of a formula of a fault-tree model under one assignment of its basic events,
// taken straight from the meaning of each connective; for the tests that compare a model's
// function with a truth table. Plain recursion: for the small models of tests only.
#pragma once

#include <cstdint>

#include "model/fault_tree.h"

namespace ramivo::testing {

// Formula node `node` when basic event i has the value of bit i of `bits` (i < 64).
bool FormulaValue(const FaultTreeModel& model, int node, std::uint64_t bits);

}  // namespace ramivo::testing
