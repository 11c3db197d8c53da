/*
 * Converts between text and fixed eight-byte names, and brings an analysis record back to its
 * starting values. PadName gives the stored form and ToKey the form without case; the two trimming
 * functions return views into the Name passed in, which must outlive them. ResetState empties both
 * indexes before it enters the reserved words again.
 */
#include "core/analysis_state.h"

#include <algorithm>

namespace ramivo {

Name PadName(std::string_view text) {
  Name name;
  name.fill(' ');
  // The smaller length protects the array: "AB" becomes AB and six blanks, a ninth byte is
  // dropped.
  std::copy_n(text.begin(), std::min(text.size(), name.size()), name.begin());
  return name;
}

Name ToKey(const Name& name) {
  Name key = name;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

std::string_view TrimmedName(const Name& name) {
  std::size_t first = 0;
  // Compared as unsigned, bytes from 128 up stay; a signed char would make them negative and trim
  // them. Eight blanks give an empty view.
  std::size_t last = name.size();
  while (first < last && static_cast<unsigned char>(name[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(name[last - 1]) <= 32) --last;
  return std::string_view(name.data() + first, last - first);
}

std::string_view WithoutTrailingBlanks(const Name& name) {
  std::string_view text(name.data(), name.size());
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

AnalysisState::AnalysisState() = default;

void* AnalysisState::operator new(std::size_t size) {
  return AllocateLargeObject(size, size);
}

void AnalysisState::operator delete(void* state, std::size_t size) {
  FreeLargeObject(state, size);
}

void ResetState(AnalysisState& state) {
  // The reserved words, entered in the node table and its index; no condition yet.
  state.NodeIndex.Clear();
  state.ConditionIndex.Clear();
  for (int code = 0; code <= kEndBdd; ++code) {
    // A reserved word's position in kReservedWords is its node code.
    const Name key = PadName(kReservedWords[code]);
    state.NodeIndex.Find(state.NodeNames, key);
    state.NodeIndex.Enter(state.NodeNames, code, key);
  }
  state.NodeNameLast = -1;
  state.ConditionNameLast = 0;
  state.LineCount = 0;
  state.MayCompute = false;
  state.FormalError = FormalCode::kNone;
  state.StructureError = StructureCode::kNone;
  state.SizeError = SizeCode::kNone;
  state.DefinitionLast = -1;
  state.PathLength = 0;
  state.StartNode = 0;
  state.EndKind = 0;
  state.SearchYes = true;
  state.ProductWords = 0;
  state.HalfWords = 1;
  state.RecordWords = 2;
  // Row 0 is a valid definition, so -1 marks none.
  state.DefinitionIndex.fill(-1);
  state.ReferenceCount.fill(0);
  state.ConditionUseCount.fill(0);
}

}  // namespace ramivo
