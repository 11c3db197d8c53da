/*
 * CountPaths turns each branch end into a count of one and carries the sums back along a
 * post-order to the start node, whose entry is the result. The sums are PathCount values, limbs of
 * nine decimal digits that grow by a carry instead of overflowing.
 */
#include "search/path_count.h"

#include <cstdio>

#include "search/definition_row.h"
#include "search/post_order.h"

namespace ramivo {

namespace {

// Two limbs and a carry make at most 1,999,999,999, which fits in 32 bits.
constexpr std::uint32_t kLimbBase = 1'000'000'000;

}  // namespace

// Zero leaves no limb at all, the form ToDecimal tests for.
PathCount::PathCount(std::uint32_t value) {
  while (value > 0) {
    limbs_.push_back(value % kLimbBase);
    value /= kLimbBase;
  }
}

PathCount& PathCount::operator+=(const PathCount& other) {
  if (limbs_.size() < other.limbs_.size()) limbs_.resize(other.limbs_.size(), 0);
  std::uint32_t carry = 0;
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    // Beyond the limbs of `other` only a carry can still change a limb.
    if (i >= other.limbs_.size() && carry == 0) break;
    std::uint32_t sum = limbs_[i] + carry + (i < other.limbs_.size() ? other.limbs_[i] : 0);
    carry = sum >= kLimbBase ? 1 : 0;
    limbs_[i] = sum - carry * kLimbBase;
  }
  if (carry != 0) limbs_.push_back(carry);
  return *this;
}

std::string PathCount::ToDecimal() const {
  if (limbs_.empty()) return "0";
  std::string text = std::to_string(limbs_.back());
  char digits[10];
  // Lower limbs are padded to nine digits: limbs 5 and 1, least significant first, print as
  // 1000000005.
  for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
    std::snprintf(digits, sizeof digits, "%09u", static_cast<unsigned>(limbs_[i]));
    text += digits;
  }
  return text;
}

std::optional<PathCounts> CountPaths(const AnalysisState& state) {
  if (state.StartNode < kFirstUserNode) return std::nullopt;
  // The codes are read as written or as folded by the search.
  const EndType sought = state.SearchYes ? EndType::kYes : EndType::kNo;
  // The numbers of a branch that ends at once, by the type of its end.
  PathCounts one_end[4];
  const PathCount one(1);
  for (EndType type : {EndType::kYes, EndType::kNo, EndType::kDead}) {
    PathCounts& counts = one_end[static_cast<int>(type)];
    if (type == sought) {
      counts.sought = one;
    } else if (type == EndType::kDead) {
      counts.dead = one;
    } else {
      counts.other = one;
    }
  }

  const std::optional<std::vector<int>> order = ReachablePostOrder(state);
  if (!order) return std::nullopt;
  // Each node is summed once, after both its successors, however many paths lead to it.
  std::vector<PathCounts> counted(state.NodeNameLast + 1);
  for (int node : *order) {
    const DefinitionRow& row = RowOf(state, node);
    PathCounts& sum = counted[node];
    // Two branches into the same node count as separate paths: if both end in the sought terminal,
    // `sought` becomes 2.
    for (int next : {row.no_output, row.yes_output}) {
      const PathCounts& part =
          next >= kFirstUserNode ? counted[next] : one_end[static_cast<int>(EndTypeOf(next))];
      sum.sought += part.sought;
      sum.other += part.other;
      sum.dead += part.dead;
    }
  }
  return counted[state.StartNode];
}

}  // namespace ramivo
