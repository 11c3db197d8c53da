// Families of sets as BDDs for minimal cut sets and prime implicants: monotone hull, minimal
// true points, the implicants as a monotone function over literal variables; counting and
// listing. A family is its exact characteristic function over a block of variables: each
// member is one true point whose variables set to 1 are the set's elements.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "quant/bdd_session.h"
#include "quant/deadline.h"
#include "search/path_count.h"

namespace ramivo {

// The smallest monotone function above f: true where some point below is a true point of f.
bdd MonotoneHull(const bdd& f, Deadline& deadline);

// The minimal true points of the monotone function `h`, whose variables lie in the block
// [first, end), as a family over that block.
bdd MinimalPoints(const bdd& h, int first, int end, Deadline& deadline);

// The implicants of f (over the condition variables 0 .. conditions-1) as a monotone function
// over literal variables: the cube holding condition i true is variable literal_first + 2i,
// false literal_first + 2i + 1. Contradictory cubes count as implicants, which keeps the
// function monotone; MinimalPoints of it are then the prime implicants and the
// contradictory pairs {x, not x} of the conditions neither of whose literals is an implicant.
bdd ImplicantFunction(const bdd& f, int conditions, int literal_first, Deadline& deadline);

// The cubes with both literals of some condition, over the literal block of ImplicantFunction.
bdd ContradictoryCubes(int conditions, int literal_first);

// The number of members of a family built by MinimalPoints, or `cap` when it is `cap` or more.
std::uint64_t CountMembers(const bdd& family, std::uint64_t cap);

// The exact number of members of a family built by MinimalPoints.
PathCount CountAllMembers(const bdd& family);

// Calls `member` with the elements of each member (ascending variables).
void ListMembers(const bdd& family, Deadline& deadline,
                 const std::function<void(const std::vector<int>&)>& member);

}  // namespace ramivo
