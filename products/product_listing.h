// WriteProducts: one numbered report line per stored product (continued on further lines
// once longer than 60 characters): the names of its conditions, a minus before those that
// must be false.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/analysis_state.h"

namespace ramivo {

// The listing's working storage, plain [0] and negated [1], by condition code: the text of
// each literal ("  " or " -" and the trimmed display name, padded with blanks to sixteen
// bytes, so that it is copied whole) and its length.
struct ListingStorage {
  using LiteralText = std::array<char, 16>;
  std::array<std::vector<LiteralText>, 2> literal_text;
  std::array<std::vector<std::uint8_t>, 2> literal_length;
};

void WriteProducts(AnalysisState& state, ListingStorage& storage);

}  // namespace ramivo
