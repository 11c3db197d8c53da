#include "search/cycle_check.h"

#include <string>

#include "search/definition_row.h"

namespace ramivo {

namespace {

// Marks of the nodes during the walk.
enum : std::uint8_t {
  kUnseen = 0,
  kNoBranchNext,   // on the walk path, no-branch not yet followed
  kYesBranchNext,  // on the walk path, yes-branch not yet followed
  kBothFollowed,   // on the walk path, both branches followed
  kFinished,       // left the walk path
};

}  // namespace

bool CheckCycles(AnalysisState& state, CycleCheckStorage& storage) {
  storage.mark.assign(state.NodeNameLast + 1, kUnseen);
  storage.post_order.clear();
  state.PathLength = 1;
  state.PathStack[1] = state.StartNode;
  storage.mark[state.StartNode] = kNoBranchNext;
  while (state.PathLength > 0) {
    int node = state.PathStack[state.PathLength];
    std::uint8_t& mark = storage.mark[node];
    int next;
    if (mark == kNoBranchNext) {
      mark = kYesBranchNext;
      next = RowOf(state, node).no_output;
    } else if (mark == kYesBranchNext) {
      mark = kBothFollowed;
      next = RowOf(state, node).yes_output;
    } else {
      mark = kFinished;
      storage.post_order.push_back(node);
      --state.PathLength;
      continue;
    }
    if (next < kFirstUserNode || storage.mark[next] == kFinished) continue;
    if (storage.mark[next] != kUnseen) {
      state.StructureError = StructureCode::kCycle;
      std::string& line = state.LineBuffer;
      line = "uzel lezi na cyklu: ";
      line += WithoutTrailingBlanks(state.NodeDisplayNames[next]);
      state.Report.WriteLine(line);
      state.PathLength = 0;
      return false;
    }
    storage.mark[next] = kNoBranchNext;
    state.PathStack[++state.PathLength] = next;
  }
  return true;
}

}  // namespace ramivo
