// A ladder of two nodes per level, every node testing the one condition "a" and each
// branch leading to the next level, one straight on and one across: 2^(levels - 1) paths
// reach "ANO", and each of them tests "a" both ways. Every path is traced and none is
// stored, so nothing but the size of the report stops such a walk.
#pragma once

#include <string>

namespace ramivo::testing {

// Levels 0 to levels - 1 of nodes A<i> and B<i>; the end line starts the walk at A0.
std::string LadderDescription(int levels);

}  // namespace ramivo::testing
