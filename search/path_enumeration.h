// Second half of the search: walks every path from the start node, no-branch first, and
// turns every path that ends in the sought terminal into a product record (RecordPath).
// Branches into nodes from which the sought end cannot be reached are not entered: they
// would add nothing to the report or the store.
#pragma once

#include <array>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "core/analysis_state.h"
#include "core/fixed_store.h"

namespace ramivo {

// The walk's working storage, sized to the run when the walk starts.
struct PathWalkStorage {
  explicit PathWalkStorage(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : leads_to_end(memory),
        next(memory),
        entry_text(memory),
        entry_length(memory),
        line_text(memory),
        line_entry(memory),
        line_end(memory),
        line_word(memory),
        line_bit(memory),
        line_positive(memory),
        line_negative(memory) {}

  // By node code, for the reachable nodes: whether the sought end can be reached from the
  // node; where its no-branch [0] and yes-branch [1] lead the walk (a node that can reach
  // the sought end, the sought terminal, or 0 for anything the walk does not follow); and
  // its entry in a path line as left by each branch (" -code", " code") with its length.
  std::pmr::vector<bool> leads_to_end;
  std::pmr::vector<std::array<int, 2>> next;
  std::pmr::vector<std::array<Name, 2>> entry_text;
  std::pmr::vector<std::array<std::uint8_t, 2>> entry_length;

  // The last path line written, kept so that the next one reformats only the slots from the
  // first that changed. line_entry[k] is the PathStack entry formatted at slot k, line_end[k]
  // the length of the text through slot k, line_word[k] and line_bit[k] the record word
  // (half included) and bit of that entry's literal; with HalfWords 1, line_positive[k] and
  // line_negative[k] are the record of the slots 1..k.
  std::pmr::vector<char> line_text;
  std::pmr::vector<int> line_entry;
  std::pmr::vector<int> line_end;
  std::pmr::vector<int> line_word;
  std::pmr::vector<std::uint32_t> line_bit;
  std::pmr::vector<std::uint32_t> line_positive;
  std::pmr::vector<std::uint32_t> line_negative;
  int line_slots = 0;
};

// `post_order`: the reachable nodes, each after both its successors (the cycle check's).
void EnumeratePaths(AnalysisState& state, std::span<const int> post_order,
                    PathWalkStorage& storage);

// The same walk without writing: the exact number of bytes EnumeratePaths would write to the
// report (up to the end of the walk, or of the path that finds the store full), or nothing
// once they pass `budget`, where this walk stops. It leaves the product store empty and
// FormalError clear, so that EnumeratePaths can follow.
std::optional<std::uint64_t> MeasureTrace(AnalysisState& state, std::span<const int> post_order,
                                          PathWalkStorage& storage, std::uint64_t budget);

// Traces the path in PathStack[1..PathLength] and stores its product; drops a contradictory
// one; sets FormalError 200 when the store is full. What it notes about the slots of one path
// for the next is reused only within one walk: EnumeratePaths clears it.
void RecordPath(AnalysisState& state, PathWalkStorage& storage);

}  // namespace ramivo
