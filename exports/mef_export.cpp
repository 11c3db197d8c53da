#include "exports/mef_export.h"

#include <cmath>
#include <pugixml.hpp>
#include <sstream>

#include "core/number_text.h"
#include "core/text_file.h"
#include "search/definition_row.h"
#include "search/post_order.h"

namespace ramivo {

namespace {

// What a node or an end stands for in the tree: a constant, or the gate of a node.
struct Value {
  enum Kind { kFalse, kTrue, kGate } kind = kFalse;
  int node = 0;  // kGate: the node whose gate it is

  bool operator==(const Value&) const = default;
};

std::string GateName(const AnalysisState& state, int node) {
  return "n_" + std::string(TrimmedName(state.NodeDisplayNames[node]));
}

std::string EventName(const AnalysisState& state, int condition) {
  const std::string_view name = TrimmedName(state.ConditionDisplayNames[condition]);
  const bool digit_first = !name.empty() && name.front() >= '0' && name.front() <= '9';
  return (digit_first ? "c_" : "") + std::string(name);
}

void AppendEvent(pugi::xml_node parent, const AnalysisState& state, int condition, bool negated) {
  if (negated) parent = parent.append_child("not");
  parent.append_child("basic-event").append_attribute("name") = EventName(state, condition).c_str();
}

void AppendValue(pugi::xml_node parent, const AnalysisState& state, const Value& value) {
  if (value.kind == Value::kGate) {
    parent.append_child("gate").append_attribute("name") = GateName(state, value.node).c_str();
  } else {
    parent.append_child("constant").append_attribute("value") =
        value.kind == Value::kTrue ? "true" : "false";
  }
}

// The formula of a node that tests `condition` and goes on to `yes` or `no`, which are not
// the same: c·yes + ¬c·no, a true branch reduced to its literal and a false one left out.
void AppendBranches(pugi::xml_node gate, const AnalysisState& state, int condition,
                    const Value& yes, const Value& no) {
  if (yes.kind != Value::kGate && no.kind != Value::kGate) {  // one true, the other false
    AppendEvent(gate, state, condition, yes.kind == Value::kFalse);
    return;
  }
  // One branch: its literal alone when it goes to true, with the branch's gate otherwise.
  auto append_branch = [&](pugi::xml_node parent, const Value& to, bool negated) {
    if (to.kind == Value::kTrue) {
      AppendEvent(parent, state, condition, negated);
      return;
    }
    pugi::xml_node both = parent.append_child("and");
    AppendEvent(both, state, condition, negated);
    AppendValue(both, state, to);
  };
  if (yes.kind == Value::kFalse) return append_branch(gate, no, true);
  if (no.kind == Value::kFalse) return append_branch(gate, yes, false);
  pugi::xml_node either = gate.append_child("or");
  append_branch(either, yes, false);
  append_branch(either, no, true);
}

}  // namespace

std::optional<std::string> DiagramMef(const AnalysisState& state,
                                      const std::vector<double>* probabilities) {
  const std::optional<std::vector<int>> order = ReachablePostOrder(state);
  if (!order) return std::nullopt;
  const EndType sought = state.SearchYes ? EndType::kYes : EndType::kNo;
  std::vector<Value> value(state.NodeNameLast + 1);
  auto value_of = [&](int code) {
    if (code >= kFirstUserNode) return value[code];
    return Value{EndTypeOf(code) == sought ? Value::kTrue : Value::kFalse};
  };
  // Children first: a node whose two branches are the same is that value, any other is its
  // own gate.
  for (int node : *order) {
    const DefinitionRow& row = RowOf(state, node);
    const Value yes = value_of(row.yes_output);
    const Value no = value_of(row.no_output);
    value[node] = yes == no ? yes : Value{Value::kGate, node};
  }

  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node tree = document.append_child("opsa-mef").append_child("define-fault-tree");
  tree.append_attribute("name") = "diagram";
  tree.append_child("label").text() =
      state.SearchYes ? "The diagram reaches ANO" : "The diagram reaches NE";
  // Top-down: the start node's gate first.
  std::vector<bool> used(state.ConditionNameLast + 1, false);
  for (auto node = order->rbegin(); node != order->rend(); ++node) {
    const bool own_gate = value[*node] == Value{Value::kGate, *node};
    if (!own_gate && *node != state.StartNode) continue;
    pugi::xml_node gate = tree.append_child("define-gate");
    gate.append_attribute("name") = GateName(state, *node).c_str();
    const DefinitionRow& row = RowOf(state, *node);
    const Value yes = value_of(row.yes_output);
    const Value no = value_of(row.no_output);
    if (yes == no) {
      AppendValue(gate, state, yes);  // a constant start node, or a test that changes nothing
    } else {
      AppendBranches(gate, state, row.condition, yes, no);
      used[row.condition] = true;
    }
  }
  for (int condition = 1; condition <= state.ConditionNameLast; ++condition) {
    if (!used[condition]) continue;
    pugi::xml_node event = tree.append_child("define-basic-event");
    event.append_attribute("name") = EventName(state, condition).c_str();
    if (probabilities != nullptr && condition < static_cast<int>(probabilities->size()) &&
        !std::isnan((*probabilities)[condition])) {
      event.append_child("float").append_attribute("value") =
          ShortestText((*probabilities)[condition]).c_str();
    }
  }
  std::ostringstream text;
  document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  return text.str();
}

bool WriteDiagramMef(const AnalysisState& state, const std::string& path,
                     const std::vector<double>* probabilities) {
  const std::optional<std::string> text = DiagramMef(state, probabilities);
  if (!text) return false;
  WriteWholeFile(path, *text);
  return true;
}

}  // namespace ramivo
