// WriteProducts: one numbered report line per stored product (continued on further lines
// once longer than 60 characters): the names of its conditions, a minus before those that
// must be false.
#pragma once

#include <array>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "core/analysis_state.h"

namespace ramivo {

// The listing's working storage, plain [0] and negated [1], by condition code: the text of
// each literal ("  " or " -" and the trimmed display name, padded with blanks to sixteen
// bytes, so that it is copied whole) and its length.
struct ListingStorage {
  using LiteralText = std::array<char, 16>;

  explicit ListingStorage(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : literal_text{std::pmr::vector<LiteralText>(memory), std::pmr::vector<LiteralText>(memory)},
        literal_length{std::pmr::vector<std::uint8_t>(memory),
                       std::pmr::vector<std::uint8_t>(memory)} {}

  std::array<std::pmr::vector<LiteralText>, 2> literal_text;
  std::array<std::pmr::vector<std::uint8_t>, 2> literal_length;
};

void WriteProducts(AnalysisState& state, ListingStorage& storage);

}  // namespace ramivo
