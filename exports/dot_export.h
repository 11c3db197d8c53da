// The diagram as the user drew it, in Graphviz's DOT language: one node per definition
// (display name over condition), no-branch dashed, yes-branch solid, the ends as boxes,
// the start node marked by an arrow. For a state whose description was read without errors
// and searched (MayCompute): grey nodes cannot be reached, dotted ones reach no sought end.
#pragma once

#include <string>
#include <vector>

#include "core/analysis_state.h"

namespace ramivo {

// The DOT text, LF line ends; nodes and edges in node-code order. With `sought_probability`
// (by node code, NaN where there is none: AnalyseFunction's node_probability) every node
// that has one shows it as a third line of its label, "P = " and six significant digits.
std::string DiagramDot(const AnalysisState& state,
                       const std::vector<double>* sought_probability = nullptr);

}  // namespace ramivo
