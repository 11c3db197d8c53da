#include "support/set_families.h"

#include <algorithm>
#include <functional>

namespace ramivo::testing {

SetFamily Members(const ZbddManager& zbdd, ZbddManager::Ref family) {
  SetFamily members;
  Elements path;
  std::function<void(ZbddManager::Ref)> walk = [&](ZbddManager::Ref f) {
    if (f == ZbddManager::kEmpty) return;
    if (f == ZbddManager::kUnit) {
      members.insert(path);
      return;
    }
    walk(zbdd.Low(f));
    path.push_back(zbdd.Variable(f));
    walk(zbdd.High(f));
    path.pop_back();
  };
  walk(family);
  return members;
}

ZbddManager::Ref Build(ZbddManager& zbdd, const SetFamily& family) {
  if (family.empty()) return ZbddManager::kEmpty;
  int first = ZbddManager::kTerminalVariable;
  for (const Elements& set : family) {
    if (!set.empty()) first = std::min(first, set.front());
  }
  if (first == ZbddManager::kTerminalVariable) return ZbddManager::kUnit;  // only the empty set
  SetFamily without, with;
  for (const Elements& set : family) {
    if (!set.empty() && set.front() == first) {
      with.insert(Elements(set.begin() + 1, set.end()));
    } else {
      without.insert(set);
    }
  }
  const ZbddManager::Ref low = Build(zbdd, without);
  return zbdd.Node(first, low, Build(zbdd, with));
}

std::string Text(const SetFamily& family) {
  std::string text = "{";
  for (const Elements& set : family) {
    text += " {";
    for (std::size_t i = 0; i < set.size(); ++i) text += (i ? " " : "") + std::to_string(set[i]);
    text += "}";
  }
  return text + " }";
}

}  // namespace ramivo::testing
