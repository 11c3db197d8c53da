// CompareFunctions: whether two functions over named events are the same function, exactly,
// on one BDD of both: events are matched by name without regard to case, and an event of one
// side only is a variable the other side does not depend on. When they differ, one
// assignment of every event of either side on which they differ.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quant/deadline.h"
#include "quant/function_source.h"

namespace ramivo {

struct NamedFunction {
  const FunctionSource& function;
  std::vector<std::string> names;  // by event index
};

struct Equivalence {
  bool same = false;
  // When not the same: the value of every event, by name as the first side shows it (the
  // second side's for its own events), sorted by name without regard to case; and which side
  // is true there.
  std::vector<std::pair<std::string, bool>> counterexample;
  bool first_true = false;
  // The same assignment by event index of each side.
  std::vector<bool> first_values, second_values;
  std::vector<std::string> only_first, only_second;  // names on one side only, sorted
};

// Nothing, with `note` set, when a BDD limit or the time allowed was reached.
std::optional<Equivalence> CompareFunctions(const NamedFunction& first, const NamedFunction& second,
                                            std::chrono::steady_clock::duration time,
                                            int max_bdd_nodes, std::string& note);

}  // namespace ramivo
