#include "search/search_paths.h"

#include "search/reachability.h"

namespace ramivo {

void SearchPaths(AnalysisState& state, SearchStorage& storage,
                 const BeforeEnumerationHook& before_enumeration) {
  if (!PrepareSearch(state)) return;
  if (!CheckCycles(state, storage.cycles)) return;
  if (before_enumeration) before_enumeration(state);
  EnumeratePaths(state, storage.cycles.post_order, storage.walk);
}

}  // namespace ramivo
