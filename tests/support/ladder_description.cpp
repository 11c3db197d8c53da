#include "support/ladder_description.h"

namespace ramivo::testing {

std::string LadderDescription(int levels) {
  std::string text;
  for (int i = 0; i + 1 < levels; ++i) {
    const std::string next = std::to_string(i + 1);
    text += "A" + std::to_string(i) + " a A" + next + " B" + next + "\n";
    text += "B" + std::to_string(i) + " a B" + next + " A" + next + "\n";
  }
  const std::string last = std::to_string(levels - 1);
  text += "A" + last + " a NE ANO\n";
  text += "B" + last + " a ANO NE\n";
  text += "ENDBDD ANO A0\n";
  return text;
}

}  // namespace ramivo::testing
