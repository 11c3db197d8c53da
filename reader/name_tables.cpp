/*
 * Both lookups try the index first and give a new code only on a miss, the next one after the
 * last, so names already known keep resolving when a table is full.
 */
#include "reader/name_tables.h"

namespace ramivo {

int LookupNode(AnalysisState& state, const Name& key) {
  int code = state.NodeIndex.Find(state.NodeNames, key);
  if (code >= 0) return code;
  if (state.NodeNameLast >= kNodeCodeLast) {
    state.SizeError = SizeCode::kTooManyNodes;
    state.Report.WriteLine("prilis mnoho uzlu");
    return -1;
  }
  // NodeNameLast is -1 until the first user name, which takes code 10.
  state.NodeNameLast =
      state.NodeNameLast < kFirstUserNode ? kFirstUserNode : state.NodeNameLast + 1;
  state.NodeIndex.Enter(state.NodeNames, state.NodeNameLast, key);
  return state.NodeNameLast;
}

int LookupCondition(AnalysisState& state, const Name& key) {
  int code = state.ConditionIndex.Find(state.ConditionNames, key);
  if (code >= 0) return code;
  if (state.ConditionNameLast >= kConditionCodeLast) {
    state.SizeError = SizeCode::kTooManyConditions;
    state.Report.WriteLine("prilis mnoho podminek");
    return -1;
  }
  // Raised before the entry is made, so the last code in use is also the new name's; the test
  // above keeps it within kConditionCodeLast.
  ++state.ConditionNameLast;
  state.ConditionIndex.Enter(state.ConditionNames, state.ConditionNameLast, key);
  return state.ConditionNameLast;
}

}  // namespace ramivo
