#include "quant/function_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>
#include <utility>

#include "quant/bdd_session.h"
#include "quant/cube_families.h"
#include "search/definition_row.h"
#include "search/post_order.h"

namespace ramivo {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A probability summed from rounded products may pass 1 by a unit in the last place.
double AtMostOne(double probability) {
  return std::min(probability, 1.0);
}

// Slots of the three kinds of end in the passes over the diagram; its nodes follow them.
enum : int { kSoughtSlot = 0, kOtherSlot = 1, kDeadSlot = 2, kFirstNodeSlot = 3 };

// The slot of a terminal code's kind of end; codes as written and as folded by the search
// alike.
int EndSlot(int code, bool search_yes) {
  switch (EndTypeOf(code)) {
    case EndType::kYes:
      return search_yes ? kSoughtSlot : kOtherSlot;
    case EndType::kNo:
      return search_yes ? kOtherSlot : kSoughtSlot;
    default:
      return kDeadSlot;  // "NIC", "ENDBDD"
  }
}

// The nodes the start node reaches, each after both its successors; the start node is last.
struct Diagram {
  std::vector<int> node;        // node code
  std::vector<int> condition;   // index into `conditions`
  std::vector<int> low;         // slot of the no-branch's successor
  std::vector<int> high;        // slot of the yes-branch's successor
  std::vector<int> conditions;  // codes, ascending
  bool repeats = false;

  int size() const { return static_cast<int>(node.size()); }
  int root_slot() const { return kFirstNodeSlot + size() - 1; }
};

std::optional<Diagram> ReachableDiagram(const AnalysisState& state) {
  if (!state.MayCompute) return std::nullopt;
  const std::optional<std::vector<int>> order = ReachablePostOrder(state);
  if (!order) return std::nullopt;
  Diagram diagram;
  std::vector<int> slot(state.NodeNameLast + 1, -1);
  // Each node is placed after both its successors.
  for (int node : *order) {
    const DefinitionRow& row = RowOf(state, node);
    auto slot_of = [&](int next) {
      return next >= kFirstUserNode ? slot[next] : EndSlot(next, state.SearchYes);
    };
    slot[node] = kFirstNodeSlot + diagram.size();
    diagram.node.push_back(node);
    diagram.condition.push_back(row.condition);  // a code until renumbered below
    diagram.low.push_back(slot_of(row.no_output));
    diagram.high.push_back(slot_of(row.yes_output));
  }

  diagram.conditions = diagram.condition;
  std::sort(diagram.conditions.begin(), diagram.conditions.end());
  diagram.conditions.erase(std::unique(diagram.conditions.begin(), diagram.conditions.end()),
                           diagram.conditions.end());
  std::vector<int> index(state.ConditionNameLast + 1, -1);
  for (int i = 0; i < static_cast<int>(diagram.conditions.size()); ++i) {
    index[diagram.conditions[i]] = i;
  }
  for (int& condition : diagram.condition) condition = index[condition];

  // A condition is tested twice on some path when a node's condition is among those tested
  // below it: one bit set of the conditions at and below each node.
  const std::size_t words = (diagram.conditions.size() + 63) / 64;
  std::vector<std::uint64_t> below(words * (kFirstNodeSlot + diagram.size()), 0);
  for (int i = 0; i < diagram.size(); ++i) {
    std::uint64_t* at = &below[words * (kFirstNodeSlot + i)];
    const std::uint64_t* low = &below[words * diagram.low[i]];
    const std::uint64_t* high = &below[words * diagram.high[i]];
    for (std::size_t w = 0; w < words; ++w) at[w] = low[w] | high[w];
    const int c = diagram.condition[i];
    const std::uint64_t bit = std::uint64_t{1} << (c % 64);
    if (at[c / 64] & bit) diagram.repeats = true;
    at[c / 64] |= bit;
  }
  return diagram;
}

// P(sought) of the diagram with p(c) = q[c], in one pass over the nodes; `value` is scratch.
// Exact only when no condition repeats on a path: each node then combines two events that
// do not depend on its condition.
double SoughtProbability(const Diagram& diagram, const std::vector<double>& q,
                         std::vector<double>& value) {
  value.resize(kFirstNodeSlot + diagram.size());
  value[kSoughtSlot] = 1;
  value[kOtherSlot] = 0;
  value[kDeadSlot] = 0;
  for (int i = 0; i < diagram.size(); ++i) {
    const double p = q[diagram.condition[i]];
    value[kFirstNodeSlot + i] = (1 - p) * value[diagram.low[i]] + p * value[diagram.high[i]];
  }
  return AtMostOne(value[diagram.root_slot()]);
}

// The BDD variable of each condition: an order in which every edge of the diagram goes from
// an earlier condition to a later one where such an order exists (then the BDD is no larger
// than the diagram), ties and cycles broken by the first appearance from the start node.
std::vector<int> VariableOrder(const Diagram& diagram) {
  const int k = static_cast<int>(diagram.conditions.size());
  std::vector<int> rank(k, -1);
  int next_rank = 0;
  for (int i = diagram.size() - 1; i >= 0; --i) {
    if (rank[diagram.condition[i]] < 0) rank[diagram.condition[i]] = next_rank++;
  }
  std::vector<std::pair<int, int>> edges;
  for (int i = 0; i < diagram.size(); ++i) {
    for (int next : {diagram.low[i], diagram.high[i]}) {
      if (next < kFirstNodeSlot) continue;
      const int from = diagram.condition[i];
      const int to = diagram.condition[next - kFirstNodeSlot];
      if (from != to) edges.emplace_back(from, to);
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<int> in_degree(k, 0);
  std::vector<std::vector<int>> successors(k);
  for (auto [from, to] : edges) {
    successors[from].push_back(to);
    ++in_degree[to];
  }
  // Kahn's algorithm by rank; when only conditions on a cycle are left, the first by rank.
  std::set<std::pair<int, int>> ready, left;
  for (int c = 0; c < k; ++c) {
    left.emplace(rank[c], c);
    if (in_degree[c] == 0) ready.emplace(rank[c], c);
  }
  std::vector<int> variable(k, -1);
  for (int placed = 0; placed < k; ++placed) {
    const int c = (ready.empty() ? *left.begin() : *ready.begin()).second;
    ready.erase({rank[c], c});
    left.erase({rank[c], c});
    variable[c] = placed;
    for (int to : successors[c]) {
      if (variable[to] < 0 && --in_degree[to] == 0) ready.emplace(rank[to], to);
    }
  }
  return variable;
}

// P of a BDD over the condition variables, p(variable v) = q[v]; results of one set of
// values are kept by node id until Reset.
class BddProbability {
 public:
  explicit BddProbability(std::vector<double> q) : q_(std::move(q)) { Reset(); }

  std::vector<double>& q() { return q_; }
  // Forgets the kept results (after a change of q).
  void Reset() {
    ++stamp_;
    const std::size_t nodes = static_cast<std::size_t>(bdd_getallocnum());
    if (seen_.size() < nodes) {
      seen_.resize(nodes, 0);
      value_.resize(nodes, 0);
    }
  }
  double Of(const bdd& f) { return AtMostOne(Of(f.id())); }

 private:
  double Of(int f) {
    if (f == 0) return 0;
    if (f == 1) return 1;
    if (seen_[f] == stamp_) return value_[f];
    const double p = q_[bdd_var(f)];
    const double value = (1 - p) * Of(bdd_low(f)) + p * Of(bdd_high(f));
    seen_[f] = stamp_;
    value_[f] = value;
    return value;
  }

  std::vector<double> q_;
  std::vector<std::uint32_t> seen_;
  std::vector<double> value_;
  std::uint32_t stamp_ = 0;
};

std::string Seconds(std::chrono::steady_clock::duration time) {
  const double seconds = std::chrono::duration<double>(time).count();
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text + " s";
}

// P(f|c=1) and P(f|c=0) of one condition.
struct Conditioned {
  double yes = 0;
  double no = 0;
};

double Quotient(double numerator, double denominator) {
  if (denominator == 0) return numerator == 0 ? kNaN : kInfinity;
  return numerator / denominator;
}

Importance ImportanceOf(int code, double p, double sought, const Conditioned& fixed) {
  Importance importance;
  importance.condition = code;
  importance.probability = p;
  importance.birnbaum = fixed.yes - fixed.no;
  importance.criticality = Quotient(importance.birnbaum * p, sought);
  importance.fussell_vesely = Quotient(sought - fixed.no, sought);
  importance.raw = Quotient(fixed.yes, sought);
  importance.rrw = Quotient(sought, fixed.no);
  importance.dif = Quotient(p * fixed.yes, sought);
  return importance;
}

void SortCubes(std::vector<Cube>& cubes) {
  auto key = [](int literal) { return 2 * std::abs(literal) + (literal < 0 ? 1 : 0); };
  for (Cube& cube : cubes) {
    std::sort(cube.begin(), cube.end(), [&](int a, int b) { return key(a) < key(b); });
  }
  std::sort(cubes.begin(), cubes.end(), [&](const Cube& a, const Cube& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](int x, int y) { return key(x) < key(y); });
  });
}

// Everything that needs the BDD of the diagram's function. BuDDy's session lives exactly as
// long as this object's call of Run: every bdd is made and dropped inside it.
class BddAnalysis {
 public:
  BddAnalysis(const Diagram& diagram, const FunctionRequest& request, const std::vector<double>& q,
              FunctionAnalysis& result, std::vector<Conditioned>& fixed)
      : diagram_(diagram), request_(request), q_(q), result_(result), fixed_(fixed) {}

  void Run() {
    const int k = static_cast<int>(diagram_.conditions.size());
    const int variables = request_.prime_implicants ? 3 * k : k;
    const int max_nodes = request_.limits.max_bdd_nodes;
    try {
      BddSession session(variables, 8 * diagram_.size() + 4 * variables, max_nodes);
      RunInSession();
    } catch (const BddLimitError&) {
      // Only the start of the session can end here (too many variables for the node
      // table): RunInSession catches its own.
      NoBdd(LimitNote("building the function's BDD"));
    }
  }

 private:
  bool ProbabilitiesFromBdd() const {
    return request_.probabilities != nullptr && diagram_.repeats;
  }

  std::string LimitNote(const char* what) const {
    return std::string(what) + " needs more than " + std::to_string(request_.limits.max_bdd_nodes) +
           " BDD nodes";
  }
  std::string TimeNote(const char* what) const {
    return std::string(what) + " takes longer than " + Seconds(request_.limits.time);
  }

  // The function's BDD could not be made: nothing that needs it can be given.
  void NoBdd(const std::string& note) {
    if (request_.polarity) result_.polarity_note = note;
    if (request_.minimal_cut_sets) result_.minimal_cut_sets.note = note;
    if (request_.prime_implicants) result_.prime_implicants.note = note;
    if (ProbabilitiesFromBdd()) result_.probability_note = note;
  }

  void RunInSession() {
    variable_ = VariableOrder(diagram_);
    condition_of_variable_.assign(variable_.size(), 0);
    for (int c = 0; c < static_cast<int>(variable_.size()); ++c) {
      condition_of_variable_[variable_[c]] = c;
    }
    // The BDDs of the three kinds of end at every node, bottom-up: a repeated condition is
    // then taken the same way wherever a path meets it.
    std::array<std::vector<bdd>, 3> ends;
    const int kinds = ProbabilitiesFromBdd() ? 3 : 1;
    try {
      Deadline deadline(request_.limits.time);
      for (int kind = 0; kind < kinds; ++kind) {
        std::vector<bdd>& at = ends[kind];
        at.resize(kFirstNodeSlot + diagram_.size(), bddfalse);
        at[kind] = bddtrue;
        for (int i = 0; i < diagram_.size(); ++i) {
          deadline.Tick();
          at[kFirstNodeSlot + i] = BddSession::Node(variable_[diagram_.condition[i]],
                                                    at[diagram_.high[i]], at[diagram_.low[i]]);
        }
      }
    } catch (const BddLimitError&) {
      return NoBdd(LimitNote("building the function's BDD"));
    } catch (const Deadline::DeadlinePassed&) {
      return NoBdd(TimeNote("building the function's BDD"));
    }
    const bdd& sought = ends[kSoughtSlot][diagram_.root_slot()];
    if (ProbabilitiesFromBdd()) Probabilities(ends);
    if (request_.polarity) Polarities(sought);
    if (request_.minimal_cut_sets) MinimalCutSets(sought);
    if (request_.prime_implicants) PrimeImplicants(sought);
  }

  void Probabilities(const std::array<std::vector<bdd>, 3>& ends) {
    const int k = static_cast<int>(diagram_.conditions.size());
    std::vector<double> by_variable(k);
    for (int c = 0; c < k; ++c) by_variable[variable_[c]] = q_[c];
    BddProbability probability(by_variable);
    const int root = diagram_.root_slot();
    result_.probability = EndProbabilities{probability.Of(ends[kSoughtSlot][root]),
                                           probability.Of(ends[kOtherSlot][root]),
                                           probability.Of(ends[kDeadSlot][root])};
    if (request_.node_probabilities) {
      for (int i = 0; i < diagram_.size(); ++i) {
        result_.node_probability[diagram_.node[i]] =
            probability.Of(ends[kSoughtSlot][kFirstNodeSlot + i]);
      }
    }
    if (!request_.importance) return;
    const bdd& sought = ends[kSoughtSlot][root];
    fixed_.assign(k, {});
    for (int c = 0; c < k; ++c) {
      const int v = variable_[c];
      for (bool value : {true, false}) {
        probability.q()[v] = value ? 1 : 0;
        probability.Reset();
        (value ? fixed_[c].yes : fixed_[c].no) = probability.Of(sought);
      }
      probability.q()[v] = by_variable[v];
    }
  }

  // In a BDD every path is consistent, and the assignments that reach one node testing v
  // fix the variables above v, so f|v=0 and f|v=1 differ there as the node's two children
  // do. Hence f rises with v somewhere iff some node testing v has a yes-child true where
  // its no-child is false, falls iff the other way round, and depends on v iff a node tests
  // it. One look at each node instead of two cofactors of the whole BDD per condition.
  void Polarities(const bdd& f) {
    const int k = static_cast<int>(diagram_.conditions.size());
    std::vector<char> tested(k, 0), rises(k, 0), falls(k, 0);
    try {
      Deadline deadline(request_.limits.time);
      std::vector<bdd> pending{f};
      std::unordered_set<int> seen{f.id()};
      while (!pending.empty()) {
        const bdd node = pending.back();
        pending.pop_back();
        if (node == bddtrue || node == bddfalse) continue;
        deadline.Tick();
        const bdd high = bdd_high(node);
        const bdd low = bdd_low(node);
        const int v = bdd_var(node);
        tested[v] = 1;
        if (!rises[v]) rises[v] = BddSession::AndNot(high, low) != bddfalse;
        if (!falls[v]) falls[v] = BddSession::AndNot(low, high) != bddfalse;
        for (const bdd& next : {high, low}) {
          if (seen.insert(next.id()).second) pending.push_back(next);
        }
      }
    } catch (const BddLimitError&) {
      result_.polarity_note = LimitNote("computing the polarities");
      return;
    } catch (const Deadline::DeadlinePassed&) {
      result_.polarity_note = TimeNote("computing the polarities");
      return;
    }
    std::vector<Polarity> polarity(k, Polarity::kNone);
    for (int c = 0; c < k; ++c) {
      const int v = variable_[c];
      if (!tested[v]) continue;
      polarity[c] = rises[v] && falls[v] ? Polarity::kBoth
                    : falls[v]           ? Polarity::kNegative
                                         : Polarity::kPositive;
    }
    result_.coherent = std::none_of(polarity.begin(), polarity.end(), [](Polarity p) {
      return p == Polarity::kNegative || p == Polarity::kBoth;
    });
    result_.polarity = std::move(polarity);
  }

  // Counts the members of `family` and lists them when they are within the limit; `literal`
  // turns a BDD variable into a literal.
  template <typename Literal>
  void Collect(const bdd& family, const char* what, Deadline& deadline, CubeList& list,
               Literal literal) {
    const std::uint64_t limit = request_.limits.max_cubes;
    if (CountMembers(family, limit + 1) > limit) {
      list.note = "more than " + std::to_string(limit) + " " + what;
      return;
    }
    std::vector<Cube> cubes;
    ListMembers(family, deadline, [&](const std::vector<int>& elements) {
      Cube cube;
      for (int element : elements) cube.push_back(literal(element));
      cubes.push_back(std::move(cube));
    });
    SortCubes(cubes);
    list.cubes = std::move(cubes);
  }

  void MinimalCutSets(const bdd& f) {
    const int k = static_cast<int>(diagram_.conditions.size());
    CubeList& list = result_.minimal_cut_sets;
    try {
      Deadline deadline(request_.limits.time);
      // Paths to the sought end without their negated literals are the true points of f's
      // monotone hull, and the minimal sets among them its minimal true points.
      const bdd family = MinimalPoints(MonotoneHull(f, deadline), 0, k, deadline);
      Collect(family, "minimal cut sets", deadline, list,
              [&](int variable) { return diagram_.conditions[condition_of_variable_[variable]]; });
    } catch (const BddLimitError&) {
      list.note = LimitNote("computing the minimal cut sets");
    } catch (const Deadline::DeadlinePassed&) {
      list.note = TimeNote("computing the minimal cut sets");
    }
  }

  void PrimeImplicants(const bdd& f) {
    const int k = static_cast<int>(diagram_.conditions.size());
    CubeList& list = result_.prime_implicants;
    try {
      Deadline deadline(request_.limits.time);
      const bdd minimal = MinimalPoints(ImplicantFunction(f, k, k, deadline), k, 3 * k, deadline);
      const bdd family = BddSession::AndNot(minimal, ContradictoryCubes(k, k));
      Collect(family, "prime implicants", deadline, list, [&](int element) {
        const int code = diagram_.conditions[condition_of_variable_[(element - k) / 2]];
        return (element - k) % 2 == 0 ? code : -code;
      });
    } catch (const BddLimitError&) {
      list.note = LimitNote("computing the prime implicants");
    } catch (const Deadline::DeadlinePassed&) {
      list.note = TimeNote("computing the prime implicants");
    }
  }

  const Diagram& diagram_;
  const FunctionRequest& request_;
  const std::vector<double>& q_;
  FunctionAnalysis& result_;
  std::vector<Conditioned>& fixed_;
  std::vector<int> variable_;               // by condition index
  std::vector<int> condition_of_variable_;  // by variable
};

}  // namespace

const char* PolarityName(Polarity polarity) {
  switch (polarity) {
    case Polarity::kPositive:
      return "positive";
    case Polarity::kNegative:
      return "negative";
    case Polarity::kBoth:
      return "both";
    case Polarity::kNone:
      break;
  }
  return "none";
}

std::string LiteralText(const AnalysisState& state, int literal) {
  std::string text = literal < 0 ? "-" : "";
  text += TrimmedName(state.ConditionDisplayNames[std::abs(literal)]);
  return text;
}

std::vector<int> DiagramConditions(const AnalysisState& state) {
  std::optional<Diagram> diagram = ReachableDiagram(state);
  return diagram ? diagram->conditions : std::vector<int>();
}

std::optional<FunctionAnalysis> AnalyseFunction(const AnalysisState& state,
                                                const FunctionRequest& request) {
  std::optional<Diagram> diagram = ReachableDiagram(state);
  if (!diagram) return std::nullopt;
  FunctionAnalysis result;
  result.conditions = diagram->conditions;
  result.repeats_condition = diagram->repeats;
  const int k = static_cast<int>(diagram->conditions.size());

  std::vector<double> q(k, 0);
  if (request.probabilities != nullptr) {
    for (int c = 0; c < k; ++c) q[c] = (*request.probabilities)[diagram->conditions[c]];
    if (request.node_probabilities) result.node_probability.assign(state.NodeNameLast + 1, kNaN);
  }
  std::vector<Conditioned> fixed;
  if (request.probabilities != nullptr && !diagram->repeats) {
    // One pass gives all three kinds of end; then two passes per condition, with its
    // probability set to 1 and to 0.
    std::vector<std::array<double, 3>> value(kFirstNodeSlot + diagram->size());
    value[kSoughtSlot] = {1, 0, 0};
    value[kOtherSlot] = {0, 1, 0};
    value[kDeadSlot] = {0, 0, 1};
    for (int i = 0; i < diagram->size(); ++i) {
      const double p = q[diagram->condition[i]];
      const std::array<double, 3>& low = value[diagram->low[i]];
      const std::array<double, 3>& high = value[diagram->high[i]];
      for (int kind = 0; kind < 3; ++kind) {
        value[kFirstNodeSlot + i][kind] = (1 - p) * low[kind] + p * high[kind];
      }
      if (request.node_probabilities) {
        result.node_probability[diagram->node[i]] =
            AtMostOne(value[kFirstNodeSlot + i][kSoughtSlot]);
      }
    }
    const std::array<double, 3>& root = value[diagram->root_slot()];
    result.probability = EndProbabilities{AtMostOne(root[kSoughtSlot]), AtMostOne(root[kOtherSlot]),
                                          AtMostOne(root[kDeadSlot])};
    if (request.importance) {
      fixed.resize(k);
      std::vector<double> fixed_q = q;
      std::vector<double> scratch;
      for (int c = 0; c < k; ++c) {
        fixed_q[c] = 1;
        fixed[c].yes = SoughtProbability(*diagram, fixed_q, scratch);
        fixed_q[c] = 0;
        fixed[c].no = SoughtProbability(*diagram, fixed_q, scratch);
        fixed_q[c] = q[c];
      }
    }
  }

  const bool needs_bdd = request.polarity || request.minimal_cut_sets || request.prime_implicants ||
                         (request.probabilities != nullptr && diagram->repeats);
  if (needs_bdd) BddAnalysis(*diagram, request, q, result, fixed).Run();

  if (request.probabilities != nullptr && request.importance && result.probability) {
    const double sought = result.probability->sought;
    for (int c = 0; c < k; ++c) {
      // A condition f does not depend on: the passes with it fixed may differ from P(f) in
      // the last bits when the diagram tests it all the same.
      if (!result.polarity.empty() && result.polarity[c] == Polarity::kNone) {
        fixed[c] = {sought, sought};
      }
      result.importance.push_back(ImportanceOf(diagram->conditions[c], q[c], sought, fixed[c]));
    }
  }
  return result;
}

}  // namespace ramivo
