#include "quant/function_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "quant/cube_families.h"
#include "quant/diagram_function.h"

namespace ramivo {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A probability summed from rounded products may pass 1 by a unit in the last place.
template <typename Number>
double AsProbability(Number probability) {
  return static_cast<double>(std::min<Number>(probability, 1));
}

std::string Seconds(std::chrono::steady_clock::duration time) {
  const double seconds = std::chrono::duration<double>(time).count();
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text + " s";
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

// Everything that needs the function's BDD. A BuDDy session lives only inside Run; an
// operation that fails ends its session, and the next answer starts a new one.
class BddAnalysis {
 public:
  BddAnalysis(const FunctionSource& function, const FunctionRequest& request,
              const std::vector<double>& q, FunctionAnalysis& result)
      : function_(function),
        request_(request),
        q_(q),
        result_(result),
        k_(static_cast<int>(function.events().size())),
        variable_(function.VariableOrder()),
        event_(variable_.size()) {
    for (int e = 0; e < k_; ++e) event_[variable_[e]] = e;
  }

  void Run() {
    const bool probabilities = request_.probabilities != nullptr;
    const bool graph_probabilities = probabilities && function_.read_once_graph() == nullptr;
    importance_ = probabilities && request_.importance;
    polarity_ = request_.polarity;
    if ((importance_ || polarity_) && function_.read_once_graph() != nullptr) {
      // A diagram that tests no condition twice on a path, in an order every path keeps, is
      // an ordered graph already: reduced, it is the function's BDD, made without BuDDy.
      const DecisionGraph& graph = *function_.read_once_graph();
      if (IsOrdered(graph, variable_)) {
        int root = 0;
        const DecisionGraph reduced =
            ReduceOrdered(graph, graph.references() - 1, kSoughtEnd, root);
        Importances(OrderedFunction{reduced, root, 1, variable_, true}, false);
        importance_ = polarity_ = false;
      }
    }
    const bool graph_answers =
        graph_probabilities || polarity_ || importance_ || request_.bdd_paths;
    if (graph_answers) {
      const int ends = graph_probabilities ? function_.ends() : 1;
      const bool points = graph_probabilities && request_.node_probabilities;
      std::optional<std::pair<DecisionGraph, std::vector<int>>> flat = Flattened(ends, points);
      if (flat) {
        if (request_.bdd_paths) CountBddPaths(flat->first, flat->second[0]);
        if (graph_probabilities) Probabilities(flat->first, flat->second, ends, points);
        if (polarity_ || importance_) {
          std::vector<int> levels(k_);
          for (int v = 0; v < k_; ++v) levels[v] = v;
          Importances(OrderedFunction{flat->first, flat->second[0], 1, levels, true}, true);
        }
      }
    }
    if (request_.minimal_cut_sets) {
      InSession("computing the minimal cut sets", result_.minimal_cut_sets.note,
                [&](const bdd& f, Deadline& deadline) { MinimalCutSets(f, deadline); });
    }
    if (request_.prime_implicants) {
      InSession("computing the prime implicants", result_.prime_implicants.note,
                [&](const bdd& f, Deadline& deadline) { PrimeImplicants(f, deadline); });
    }
  }

 private:
  std::string LimitNote(const std::string& what) const {
    return what + " needs more than " + std::to_string(request_.limits.max_bdd_nodes) +
           " BDD nodes";
  }
  std::string TimeNote(const std::string& what) const {
    return what + " takes longer than " + Seconds(request_.limits.time);
  }
  std::string Note(const std::string& what, const BddError& error) const {
    switch (error.failure()) {
      case BddFailure::kNodeLimit:
        return LimitNote(what);
      case BddFailure::kTimeLimit:
        return TimeNote(what);
      case BddFailure::kOther:
        break;
    }
    return what + " failed: " + error.what();
  }

  int NodesHint(int variables) const { return function_.size_hint() + 4 * variables; }

  // The function's BDD (and those of the other ends and points asked for) as a flat graph;
  // nothing, with the notes set, when it could not be built.
  std::optional<std::pair<DecisionGraph, std::vector<int>>> Flattened(int ends, bool points) {
    std::string note;
    try {
      Deadline deadline(request_.limits.time);
      Session().SetDeadline(&deadline);
      std::vector<bdd> roots = function_.Build(variable_, ends, points, deadline);
      std::vector<int> references;
      DecisionGraph graph = FlattenBdd(roots, references);
      f_ = roots[0];
      roots.clear();
      session_->SetDeadline(nullptr);
      return std::make_pair(std::move(graph), std::move(references));
    } catch (const BddError& error) {
      note = Note("building the function's BDD", error);
    } catch (const Deadline::DeadlinePassed&) {
      note = TimeNote("building the function's BDD");
    }
    EndSessionIfFailed();
    if (polarity_) result_.polarity_note = note;
    if (request_.probabilities != nullptr && function_.read_once_graph() == nullptr) {
      result_.probability_note = note;
    }
    if (importance_) result_.importance_note = note;
    return std::nullopt;
  }

  void CountBddPaths(const DecisionGraph& graph, int root) {
    std::vector<PathCount> to_true(graph.references()), to_false(graph.references());
    to_false[0] = PathCount(1);
    to_true[1] = PathCount(1);
    for (int i = 0; i < graph.size(); ++i) {
      const int at = graph.terminals + i;
      to_true[at] = to_true[graph.low[i]];
      to_true[at] += to_true[graph.high[i]];
      to_false[at] = to_false[graph.low[i]];
      to_false[at] += to_false[graph.high[i]];
    }
    result_.bdd_paths = PathCounts{to_true[root], to_false[root], PathCount()};
  }

  std::vector<double> ByVariable() const {
    std::vector<double> q(k_);
    for (int e = 0; e < k_; ++e) q[variable_[e]] = q_[e];
    return q;
  }

  void Probabilities(const DecisionGraph& graph, const std::vector<int>& roots, int ends,
                     bool points) {
    const std::vector<double> q = ByVariable();
    range_lost_ |= WithRange([&](auto zero) {
      const auto p = EndProbability<decltype(zero)>(graph, q, 1);
      EndProbabilities& end = result_.probability.emplace();
      end.sought = AsProbability(p[roots[kSoughtEnd]]);
      if (ends > kOtherEnd) {
        end.other = AsProbability(p[roots[kOtherEnd]]);
      } else {
        // A function alone: its other end is false, summed on its own rather than as 1 - P.
        end.other =
            AsProbability(EndProbability<decltype(zero)>(graph, q, 1, true)[roots[kSoughtEnd]]);
      }
      if (ends > kDeadEnd) end.dead = AsProbability(p[roots[kDeadEnd]]);
      if (points) {
        const std::vector<int>& ids = function_.points();
        for (std::size_t i = 0; i < ids.size(); ++i) {
          result_.node_probability[ids[i]] = AsProbability(p[roots[ends + i]]);
        }
      }
    });
  }

  // Polarity and importance, where still wanted, from a reduced BDD whose variables are
  // events (`by_variable` false) or BDD variables (true).
  void Importances(const OrderedFunction& f, bool by_variable) {
    const bool polarity = polarity_;
    const bool importance = importance_;
    const bool by_event = !by_variable;
    std::vector<double> q = by_event ? q_ : ByVariable();
    try {
      Deadline deadline(request_.limits.time);
      const EventImportance found =
          ImportanceOfEvents(f, importance ? &q : nullptr, polarity, deadline);
      range_lost_ |= importance && found.range_lost;
      auto of = [&](int e) { return by_event ? e : variable_[e]; };
      if (polarity) {
        result_.polarity.assign(k_, Polarity::kNone);
        for (int e = 0; e < k_; ++e) result_.polarity[e] = found.polarity[of(e)];
        result_.coherent = std::none_of(
            result_.polarity.begin(), result_.polarity.end(),
            [](Polarity p) { return p == Polarity::kNegative || p == Polarity::kBoth; });
      }
      if (importance) {
        result_.importance.resize(k_);
        for (int e = 0; e < k_; ++e) result_.importance[e] = found.importance[of(e)];
      }
    } catch (const Deadline::DeadlinePassed&) {
      if (polarity) result_.polarity_note = TimeNote("computing the polarities");
      if (importance) result_.importance_note = TimeNote("computing the importance");
    }
  }

  // The session of the answers that need BuDDy: one for all of them while no operation
  // fails in it, with the variables of the prime implicants when they are asked for.
  BddSession& Session() {
    if (!session_) {
      const int variables = request_.prime_implicants ? 3 * k_ : k_;
      session_.emplace(variables, NodesHint(variables), request_.limits.max_bdd_nodes);
    }
    return *session_;
  }

  // A failed session can only be ended; the function's BDD goes first.
  void EndSessionIfFailed() {
    if (session_ && session_->failed()) {
      f_.reset();
      session_.reset();
    } else if (session_) {
      session_->SetDeadline(nullptr);
    }
  }

  // Runs `answer` on the function's BDD, built first where it is not yet; a failure sets
  // `note`.
  template <typename Answer>
  void InSession(const std::string& what, std::string& note, Answer answer) {
    bool built = false;
    auto step = [&] { return built ? what : std::string("building the function's BDD"); };
    try {
      Deadline deadline(request_.limits.time);
      Session().SetDeadline(&deadline);
      if (!f_) f_ = function_.Build(variable_, 1, false, deadline)[0];
      built = true;
      answer(*f_, deadline);
    } catch (const BddError& error) {
      note = Note(step(), error);
    } catch (const Deadline::DeadlinePassed&) {
      note = TimeNote(step());
    }
    EndSessionIfFailed();
  }

  // Counts the members of `family` and lists them when they are within the limit; `literal`
  // turns a BDD variable into a literal.
  template <typename Literal>
  void Collect(const bdd& family, const char* what, Deadline& deadline, CubeList& list,
               Literal literal) {
    const std::uint64_t limit = request_.limits.max_cubes;
    list.count = CountAllMembers(family);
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

  void MinimalCutSets(const bdd& f, Deadline& deadline) {
    // Paths to the sought end without their negated literals are the true points of f's
    // monotone hull, and the minimal sets among them its minimal true points.
    const bdd family = MinimalPoints(MonotoneHull(f, deadline), 0, k_, deadline);
    Collect(family, "minimal cut sets", deadline, result_.minimal_cut_sets,
            [&](int variable) { return function_.events()[event_[variable]]; });
  }

  void PrimeImplicants(const bdd& f, Deadline& deadline) {
    const bdd minimal = MinimalPoints(ImplicantFunction(f, k_, k_, deadline), k_, 3 * k_, deadline);
    const bdd family = BddSession::AndNot(minimal, ContradictoryCubes(k_, k_));
    Collect(family, "prime implicants", deadline, result_.prime_implicants, [&](int element) {
      const int id = function_.events()[event_[(element - k_) / 2]];
      return (element - k_) % 2 == 0 ? id : -id;
    });
  }

  const FunctionSource& function_;
  const FunctionRequest& request_;
  const std::vector<double>& q_;  // by event index
  FunctionAnalysis& result_;
  int k_;
  std::vector<int> variable_;  // by event index
  std::vector<int> event_;     // by variable
  bool importance_ = false;    // the importance is still to be found
  bool polarity_ = false;      // the polarity is still to be found
  // Declared in this order so that the function's BDD is destroyed before its session.
  std::optional<BddSession> session_;
  std::optional<bdd> f_;

 public:
  bool range_lost_ = false;  // some value was too small for a double
};

}  // namespace

std::string LiteralText(const AnalysisState& state, int literal) {
  std::string text = literal < 0 ? "-" : "";
  text += TrimmedName(state.ConditionDisplayNames[std::abs(literal)]);
  return text;
}

FunctionAnalysis AnalyseFunction(const FunctionSource& function, const FunctionRequest& asked) {
  std::feclearexcept(FE_UNDERFLOW);
  FunctionAnalysis result;
  result.conditions = function.events();
  const int k = static_cast<int>(result.conditions.size());
  FunctionRequest request = asked;
  std::vector<double> q(k, 0);
  if (request.probabilities != nullptr) {
    for (int e = 0; e < k; ++e) {
      q[e] = (*request.probabilities)[result.conditions[e]];
      if (std::isnan(q[e])) result.missing_probabilities.push_back(result.conditions[e]);
    }
    if (!result.missing_probabilities.empty()) request.probabilities = nullptr;
  }
  if (request.probabilities != nullptr && request.node_probabilities) {
    result.node_probability.assign(function.point_limit(), kNaN);
  }

  // A graph that tests no event twice on a path needs no BDD for its probabilities: one pass
  // per kind of end.
  const DecisionGraph* read_once = function.read_once_graph();
  bool range_lost = false;
  if (request.probabilities != nullptr && read_once != nullptr) {
    const int t = read_once->terminals;
    const std::size_t root = static_cast<std::size_t>(read_once->references() - 1) * t;
    range_lost |= WithRange([&](auto zero) {
      const auto value = AllEndProbabilities<decltype(zero)>(*read_once, q);
      EndProbabilities& end = result.probability.emplace();
      end.sought = AsProbability(value[root + kSoughtEnd]);
      if (t > kOtherEnd) end.other = AsProbability(value[root + kOtherEnd]);
      if (t > kDeadEnd) end.dead = AsProbability(value[root + kDeadEnd]);
      if (request.node_probabilities) {
        const std::vector<int>& ids = function.points();
        for (std::size_t i = 0; i < ids.size(); ++i) {
          result.node_probability[ids[i]] =
              AsProbability(value[static_cast<std::size_t>(t + i) * t + kSoughtEnd]);
        }
      }
    });
  }

  const bool needs_bdd =
      request.polarity || request.minimal_cut_sets || request.prime_implicants ||
      (request.probabilities != nullptr && (read_once == nullptr || request.importance));
  if (needs_bdd) {
    BddAnalysis analysis(function, request, q, result);
    analysis.Run();
    range_lost |= analysis.range_lost_;
  }
  if (range_lost) {
    result.range_note =
        "some values are below 2.2e-308, the smallest normal double, and are written as 0 "
        "or with fewer digits";
  }
  return result;
}

std::optional<FunctionBdd> ReducedBdd(const FunctionSource& function, const QuantLimits& limits,
                                      std::string& note) {
  const std::vector<int> variable = function.VariableOrder();
  std::vector<int> event(variable.size());
  for (std::size_t e = 0; e < variable.size(); ++e) event[variable[e]] = static_cast<int>(e);
  try {
    const int k = static_cast<int>(variable.size());
    BddSession session(k, function.size_hint() + 4 * k, limits.max_bdd_nodes);
    Deadline deadline(limits.time);
    session.SetDeadline(&deadline);
    std::vector<int> references;
    FunctionBdd result;
    result.graph = FlattenBdd(function.Build(variable, 1, false, deadline), references);
    result.root = references[0];
    for (int& v : result.graph.variable) v = event[v];
    session.SetDeadline(nullptr);
    return result;
  } catch (const BddError& error) {
    note = error.failure() == BddFailure::kNodeLimit
               ? "the BDD needs more than " + std::to_string(limits.max_bdd_nodes) + " nodes"
           : error.failure() == BddFailure::kTimeLimit ? "building the BDD takes too long"
                                                       : std::string(error.what());
  } catch (const Deadline::DeadlinePassed&) {
    note = "building the BDD takes too long";
  }
  return std::nullopt;
}

std::optional<FunctionAnalysis> AnalyseFunction(const AnalysisState& state,
                                                const FunctionRequest& request) {
  std::optional<DiagramFunction> function = DiagramFunction::Of(state);
  if (!function) return std::nullopt;
  FunctionAnalysis result = AnalyseFunction(*function, request);
  result.repeats_condition = function->repeats();
  return result;
}

}  // namespace ramivo
