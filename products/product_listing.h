// WriteProducts: one numbered report line per stored product (continued on further lines
// once longer than 60 characters): the names of its conditions, a minus before those that
// must be false.
#pragma once

#include <cstdint>
#include <vector>

#include "core/analysis_state.h"

namespace ramivo {

// The listing's working storage, by condition code: each condition's display name trimmed
// and moved to the front of its eight bytes, and its trimmed length.
struct ListingStorage {
  std::vector<Name> names;
  std::vector<std::uint8_t> lengths;
};

void WriteProducts(AnalysisState& state, ListingStorage& storage);

}  // namespace ramivo
