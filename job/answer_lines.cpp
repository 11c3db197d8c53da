#include "job/answer_lines.h"

#include <cmath>
#include <optional>

#include "core/number_text.h"
#include "search/path_count.h"

namespace ramivo {

std::string CountLine(const AnalysisState& state) {
  if (!state.MayCompute) return "Paths: not counted, the description has errors";
  if (state.StartNode == 0) return "Paths: not counted, no start node";
  std::optional<PathCounts> counts = CountPaths(state);
  if (!counts) return "Paths: not counted, a cycle";
  return "Paths: sought " + counts->sought.ToDecimal() + ", other " + counts->other.ToDecimal() +
         ", dead " + counts->dead.ToDecimal();
}

std::string ProbabilityLine(double sought, double other, double dead) {
  return "Probability: sought " + ShortestText(sought) + ", other " + ShortestText(other) +
         ", dead " + ShortestText(dead);
}

std::string SilLine(const SilMetrics& sil) {
  return "SIL: PFD-avg " + ShortestText(sil.pfd_avg) + " (" +
         std::string(LowDemandBand(sil.pfd_avg)) + ", low demand), PFH-avg " +
         ShortestText(sil.pfh_avg) + " (" + std::string(HighDemandBand(sil.pfh_avg)) +
         ", high demand)";
}

std::string UncertaintyLine(const Uncertainty& u) {
  const std::string factor = std::isnan(u.error_factor) ? "none" : ShortestText(u.error_factor);
  const std::string sd = u.trials > 1 ? ShortestText(u.standard_deviation) : "none";
  return "Uncertainty: mean " + ShortestText(u.mean) + ", sd " + sd + ", 5% " +
         ShortestText(u.q05) + ", median " + ShortestText(u.median) + ", 95% " +
         ShortestText(u.q95) + ", error factor " + factor + " (" + std::to_string(u.trials) +
         " trials, seed " + std::to_string(u.seed) + ")";
}

}  // namespace ramivo
