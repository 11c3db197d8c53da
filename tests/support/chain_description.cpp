#include "support/chain_description.h"

namespace ramivo::testing {

std::string ChainDescription(const Chain& chain) {
  std::string text;
  for (int i = 1; i <= chain.nodes; ++i) {
    const bool last = i == chain.nodes;
    std::string line = "N" + std::to_string(i);
    line += chain.one_condition ? " c " : " c" + std::to_string(i) + " ";
    if (last && !chain.last_outputs.empty()) {
      line += chain.last_outputs;
    } else {
      const std::string next = "N" + std::to_string(last ? 1 : i + 1);
      switch (chain.link) {
        case ChainLink::kBothBranches:
          line += next + " " + next;
          break;
        case ChainLink::kNoBranch:
          line += next + " " + chain.side_end;
          break;
        case ChainLink::kYesBranch:
          line += chain.side_end + " " + next;
          break;
      }
    }
    text += line + "\n";
  }
  if (chain.end_line) text += "ENDBDD ANO N1\n";
  return text;
}

}  // namespace ramivo::testing
