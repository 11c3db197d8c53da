#include "exports/description_export.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <set>

#include "core/analysis_state.h"
#include "core/description_name.h"
#include "core/number_text.h"
#include "core/reserved_words.h"
#include "core/text_file.h"

namespace ramivo {

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::optional<DescriptionText> BddDescription(const DecisionGraph& graph, int root,
                                              const std::vector<std::string>& names,
                                              const std::vector<double>& values, std::string& why) {
  if (!graph.IsNode(root)) {
    why = std::string("the function is constant (") + (root == 1 ? "true" : "false") +
          "): a description needs a node";
    return std::nullopt;
  }
  // Only the nodes the root reaches; FlattenBdd may hold others.
  std::vector<char> reached(graph.references(), 0);
  reached[root] = 1;
  int nodes = 0;
  std::vector<char> used(names.size(), 0);
  for (int i = graph.size() - 1; i >= 0; --i) {
    if (!reached[graph.terminals + i]) continue;
    ++nodes;
    used[graph.variable[i]] = 1;
    reached[graph.low[i]] = reached[graph.high[i]] = 1;
  }
  int conditions = 0;
  for (char u : used) conditions += u;
  if (nodes > kDefinitionRowLast || nodes + kFirstUserNode - 1 > kNodeCodeLast ||
      conditions > kConditionCodeLast) {
    why = "the BDD has " + std::to_string(nodes) + " nodes and " + std::to_string(conditions) +
          " conditions; a description holds at most " + std::to_string(kDefinitionRowLast) +
          " nodes and " + std::to_string(kConditionCodeLast) + " conditions";
    return std::nullopt;
  }

  // Names kept where a description can hold them and no other kept name equals them without
  // regard to case; the others become E1, E2, ... (skipping names already taken).
  DescriptionText text;
  std::vector<std::string> shown(names.size());
  std::set<std::string> taken;
  for (std::size_t e = 0; e < names.size(); ++e) {
    if (used[e] && FitsADescription(names[e]) && taken.insert(Upper(names[e])).second) {
      shown[e] = names[e];
    }
  }
  int next = 1;
  for (std::size_t e = 0; e < names.size(); ++e) {
    if (!used[e] || !shown[e].empty()) continue;
    std::string name;
    do {
      name = "E" + std::to_string(next++);
    } while (!taken.insert(Upper(name)).second);
    shown[e] = name;
    text.replacements += name + " " + names[e] + "\n";
    text.replaced.emplace_back(name, names[e]);
  }

  auto node_name = [&](int reference) {
    if (!graph.IsNode(reference)) return std::string(reference == 1 ? "ANO" : "NE");
    return "N" + std::to_string(graph.NodeOf(reference) + 1);
  };
  for (int i = graph.size() - 1; i >= 0; --i) {
    if (!reached[graph.terminals + i]) continue;
    text.description += node_name(graph.terminals + i) + " " + shown[graph.variable[i]] + " " +
                        node_name(graph.low[i]) + " " + node_name(graph.high[i]) + "\n";
  }
  text.description += "ENDBDD ANO " + node_name(root) + "\n";
  for (std::size_t e = 0; e < names.size(); ++e) {
    if (!used[e] || e >= values.size() || std::isnan(values[e])) continue;
    text.probabilities += shown[e] + " " + ShortestText(values[e]) + "\n";
  }
  return text;
}

std::optional<std::vector<std::pair<std::string, std::string>>> ReadNameReplacements(
    const std::string& description, std::vector<std::string>& faults) {
  const std::string path = description + ".names";
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return std::nullopt;
  const std::string text = ReadWholeFile(path);
  std::vector<std::pair<std::string, std::string>> replaced;
  std::set<std::string> seen;
  int number = 0;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    std::string line = text.substr(from, to - from);
    from = to + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t blank = line.find(' ');
    const std::string shown = line.substr(0, blank);
    const std::string original = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (!FitsADescription(shown) || original.empty()) {
      faults.push_back(path + ":" + std::to_string(number) +
                       ": not a line \"NEW ORIGINAL\" (NEW a name a description can hold)");
    } else if (!seen.insert(Upper(shown)).second) {
      faults.push_back(path + ":" + std::to_string(number) + ": " + shown + " given twice");
    } else {
      replaced.emplace_back(shown, original);
    }
  }
  return replaced;
}

}  // namespace ramivo
