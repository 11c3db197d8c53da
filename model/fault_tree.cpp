#include "model/fault_tree.h"

namespace ramivo {

namespace {

// The containers' names from the outermost fault tree down, then the name; the model itself
// (container 0) has no name and adds nothing.
std::string FullPath(const FaultTreeModel& model, const Definition& definition) {
  std::vector<int> chain;
  for (int c = definition.container; c > 0; c = model.containers[c].parent) chain.push_back(c);
  std::string path;
  for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
    path += model.containers[*c].name;
    path += '.';
  }
  return path + definition.name;
}

}  // namespace

std::string DisplayName(const FaultTreeModel& model, const Definition& definition) {
  return definition.is_private ? FullPath(model, definition) : definition.name;
}

std::optional<int> FindGate(const FaultTreeModel& model, std::string_view name) {
  const bool path = name.find('.') != std::string_view::npos;
  for (int g = 0; g < static_cast<int>(model.gates.size()); ++g) {
    const Gate& gate = model.gates[g];
    if (path ? FullPath(model, gate) == name : !gate.is_private && gate.name == name) return g;
  }
  return std::nullopt;
}

std::optional<int> ChooseTopGate(const FaultTreeModel& model, std::string_view name) {
  if (!name.empty()) return FindGate(model, name);
  if (model.top_gates.size() != 1) return std::nullopt;
  return model.top_gates.front();
}

}  // namespace ramivo
