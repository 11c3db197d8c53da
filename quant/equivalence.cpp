#include "quant/equivalence.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace ramivo {

namespace {

std::string Key(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

std::optional<Equivalence> CompareFunctions(const NamedFunction& first, const NamedFunction& second,
                                            std::chrono::steady_clock::duration time,
                                            int max_bdd_nodes, std::string& note) {
  // One variable per name: the first side's in its own order, then the second side's new
  // ones in theirs.
  std::map<std::string, int> variable_of_key;
  std::vector<std::string> name_of_variable;
  auto place = [&](const NamedFunction& side, std::vector<int>& variable_of_event) {
    const std::vector<int> order = side.function.VariableOrder();
    std::vector<int> by_order(order.size());
    for (std::size_t e = 0; e < order.size(); ++e) by_order[order[e]] = static_cast<int>(e);
    variable_of_event.assign(order.size(), 0);
    for (int e : by_order) {
      auto [at, added] = variable_of_key.try_emplace(Key(side.names[e]),
                                                     static_cast<int>(name_of_variable.size()));
      if (added) name_of_variable.push_back(side.names[e]);
      variable_of_event[e] = at->second;
    }
  };
  std::vector<int> first_variable, second_variable;
  place(first, first_variable);
  place(second, second_variable);
  const int variables = static_cast<int>(name_of_variable.size());

  Equivalence result;
  std::vector<char> on_first(variables, 0), on_second(variables, 0);
  for (int v : first_variable) on_first[v] = 1;
  for (int v : second_variable) on_second[v] = 1;
  for (int v = 0; v < variables; ++v) {
    if (on_first[v] && !on_second[v]) result.only_first.push_back(name_of_variable[v]);
    if (on_second[v] && !on_first[v]) result.only_second.push_back(name_of_variable[v]);
  }
  auto by_key = [](const std::string& a, const std::string& b) { return Key(a) < Key(b); };
  std::sort(result.only_first.begin(), result.only_first.end(), by_key);
  std::sort(result.only_second.begin(), result.only_second.end(), by_key);

  std::vector<bool> value(variables, false);
  try {
    BddSession session(variables,
                       first.function.size_hint() + second.function.size_hint() + 4 * variables,
                       max_bdd_nodes);
    Deadline deadline(time);
    session.SetDeadline(&deadline);
    const bdd f = first.function.Build(first_variable, 1, false, deadline)[0];
    const bdd g = second.function.Build(second_variable, 1, false, deadline)[0];
    const bdd differ = BddSession::Ite(f, BddSession::Not(g), g);
    result.same = differ == bddfalse;
    if (!result.same) {
      // One path of the difference to true; the variables it does not test stay false.
      bdd at = bdd_satone(differ);
      while (at != bddtrue) {
        const int v = bdd_var(at);
        const bool high = bdd_low(at) == bddfalse;
        value[v] = high;
        at = high ? bdd_high(at) : bdd_low(at);
      }
      bdd point = bddtrue;
      for (int v = variables - 1; v >= 0; --v) {
        point = BddSession::And(point, value[v] ? bdd_ithvar(v) : bdd_nithvar(v));
      }
      result.first_true = BddSession::And(point, f) != bddfalse;
    }
    session.SetDeadline(nullptr);
  } catch (const BddError& error) {
    note = error.failure() == BddFailure::kTimeLimit ? "the comparison takes too long"
           : error.failure() == BddFailure::kNodeLimit
               ? "the comparison needs more than " + std::to_string(max_bdd_nodes) + " BDD nodes"
               : std::string(error.what());
    return std::nullopt;
  } catch (const Deadline::DeadlinePassed&) {
    note = "the comparison takes too long";
    return std::nullopt;
  }
  if (!result.same) {
    for (int v = 0; v < variables; ++v)
      result.counterexample.emplace_back(name_of_variable[v], value[v]);
    std::sort(result.counterexample.begin(), result.counterexample.end(),
              [&](const auto& a, const auto& b) { return by_key(a.first, b.first); });
    for (int v : first_variable) result.first_values.push_back(value[v]);
    for (int v : second_variable) result.second_values.push_back(value[v]);
  }
  return result;
}

}  // namespace ramivo
