// Chains of nodes as descriptions, for the tests that need a long path, many paths from few
// nodes, or a long cycle: nodes N1 to N<nodes>, node i testing condition c<i> and leading on
// to N<i+1>.
#pragma once

#include <string>

namespace ramivo::testing {

enum class ChainLink {
  kBothBranches,  // 2^(nodes - 1) paths reach the last node
  kNoBranch,      // one path, every condition false; the yes-branch leaves the chain
  kYesBranch,     // one path, every condition true; the no-branch leaves the chain
};

struct Chain {
  int nodes = 1;
  ChainLink link = ChainLink::kBothBranches;
  // Where the branch that does not lead on ends (with kNoBranch and kYesBranch).
  std::string side_end = "NE";
  // The outputs of the last node, "no-branch yes-branch"; empty: it leads back to N1 as the
  // others lead on, which closes a cycle.
  std::string last_outputs = "ANO ANO";
  bool one_condition = false;  // every node tests the same condition "c"
  bool end_line = true;        // "ENDBDD ANO N1" ends the description
};

std::string ChainDescription(const Chain& chain);

}  // namespace ramivo::testing
