// The diagram of a description as a fault tree in the Open-PSA Model Exchange Format (MEF,
// XML), for fault-tree tools: one define-fault-tree whose top gate is true exactly when the
// diagram, from its start node, reaches the sought kind of end. Every node the start node
// reaches is a gate "n_" + its name, c·yes + ¬c·no with the ends folded in (the sought end
// true, the other and the dead ends false) and constants simplified away; a node whose two
// branches come to the same (a constant, or one gate) is no gate of its own, except the
// start node, which is the top gate always.
// The conditions the gates use are basic events named as the conditions are shown (with
// "c_" in front of a name that starts with a digit, which MEF does not allow), with their
// probability where one is given. Names of gates hold "_" and names of conditions never do,
// so that the two, which share MEF's one namespace of events, cannot clash.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/analysis_state.h"

namespace ramivo {

// The MEF text (UTF-8, LF line ends) of a state whose description was read without errors
// (MayCompute); nothing when the diagram has no start node or a cycle that the start node
// reaches. `probabilities`, by condition code (NaN where there is none), gives the basic
// events their float values.
std::optional<std::string> DiagramMef(const AnalysisState& state,
                                      const std::vector<double>* probabilities = nullptr);

// Writes DiagramMef to `path` when there is one; false when there is none (nothing is
// written). Throws IoError when the file cannot be written.
bool WriteDiagramMef(const AnalysisState& state, const std::string& path,
                     const std::vector<double>* probabilities = nullptr);

}  // namespace ramivo
