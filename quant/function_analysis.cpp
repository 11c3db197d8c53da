#include "quant/function_analysis.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <utility>

#include "quant/cube_families.h"
#include "quant/diagram_function.h"

namespace ramivo {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A probability summed from rounded products may pass 1 by a unit in the last place.
double AsProbability(Real probability) {
  return static_cast<double>(std::min<Real>(probability, 1));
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
    if (importance_ && function_.read_once_graph() != nullptr) {
      // A diagram that tests no condition twice on a path, in an order every path keeps, is
      // an ordered graph already: its importance needs no BDD.
      const DecisionGraph& graph = *function_.read_once_graph();
      if (IsOrdered(graph, variable_)) {
        Importances(OrderedFunction{graph, graph.references() - 1, kSoughtEnd, variable_, false});
        importance_ = false;
      }
    }
    const bool graph_answers = graph_probabilities || request_.polarity || importance_;
    if (graph_answers) {
      const int ends = graph_probabilities ? function_.ends() : 1;
      const bool points = graph_probabilities && request_.node_probabilities;
      std::optional<std::pair<DecisionGraph, std::vector<int>>> flat = Flattened(ends, points);
      if (flat) {
        if (graph_probabilities) Probabilities(flat->first, flat->second, ends, points);
        if (request_.polarity || importance_) {
          std::vector<int> levels(k_);
          for (int v = 0; v < k_; ++v) levels[v] = v;
          Importances(OrderedFunction{flat->first, flat->second[0], 1, levels, true});
        }
      }
    }
    if (request_.minimal_cut_sets) {
      InSession(k_, "computing the minimal cut sets", result_.minimal_cut_sets.note,
                [&](const bdd& f, Deadline& deadline) { MinimalCutSets(f, deadline); });
    }
    if (request_.prime_implicants) {
      InSession(3 * k_, "computing the prime implicants", result_.prime_implicants.note,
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
      BddSession session(k_, NodesHint(k_), request_.limits.max_bdd_nodes);
      Deadline deadline(request_.limits.time);
      session.SetDeadline(&deadline);
      std::vector<int> references;
      DecisionGraph graph =
          FlattenBdd(function_.Build(variable_, ends, points, deadline), references);
      return std::make_pair(std::move(graph), std::move(references));
    } catch (const BddError& error) {
      note = Note("building the function's BDD", error);
    } catch (const Deadline::DeadlinePassed&) {
      note = TimeNote("building the function's BDD");
    }
    if (request_.polarity) result_.polarity_note = note;
    if (request_.probabilities != nullptr && function_.read_once_graph() == nullptr) {
      result_.probability_note = note;
    }
    if (importance_) result_.importance_note = note;
    return std::nullopt;
  }

  std::vector<double> ByVariable() const {
    std::vector<double> q(k_);
    for (int e = 0; e < k_; ++e) q[variable_[e]] = q_[e];
    return q;
  }

  void Probabilities(const DecisionGraph& graph, const std::vector<int>& roots, int ends,
                     bool points) {
    const std::vector<Real> p = EndProbability(graph, ByVariable(), 1);
    EndProbabilities& end = result_.probability.emplace();
    end.sought = AsProbability(p[roots[kSoughtEnd]]);
    if (ends > kOtherEnd) end.other = AsProbability(p[roots[kOtherEnd]]);
    if (ends > kDeadEnd) end.dead = AsProbability(p[roots[kDeadEnd]]);
    if (points) {
      const std::vector<int>& ids = function_.points();
      for (std::size_t i = 0; i < ids.size(); ++i) {
        result_.node_probability[ids[i]] = AsProbability(p[roots[ends + i]]);
      }
    }
  }

  // Polarity from a reduced BDD, importance when it is still wanted; both by the variables of
  // `f`, which are events for a diagram's graph and BDD variables for a flattened BDD.
  void Importances(const OrderedFunction& f) {
    const bool polarity = f.reduced && request_.polarity;
    const bool importance = importance_;
    const bool by_event = !f.reduced;
    std::vector<double> q = by_event ? q_ : ByVariable();
    try {
      Deadline deadline(request_.limits.time);
      const EventImportance found = ImportanceOfEvents(f, importance ? &q : nullptr, deadline);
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

  // Runs `answer` on the function's BDD in a session of `variables` variables; a failure
  // sets `note`.
  template <typename Answer>
  void InSession(int variables, const std::string& what, std::string& note, Answer answer) {
    bool built = false;
    auto step = [&] { return built ? what : std::string("building the function's BDD"); };
    try {
      BddSession session(variables, NodesHint(variables), request_.limits.max_bdd_nodes);
      Deadline deadline(request_.limits.time);
      session.SetDeadline(&deadline);
      const bdd f = function_.Build(variable_, 1, false, deadline)[0];
      built = true;
      answer(f, deadline);
    } catch (const BddError& error) {
      note = Note(step(), error);
    } catch (const Deadline::DeadlinePassed&) {
      note = TimeNote(step());
    }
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
  if (request.probabilities != nullptr && read_once != nullptr) {
    const int root = read_once->references() - 1;
    EndProbabilities& end = result.probability.emplace();
    const std::vector<Real> sought = EndProbability(*read_once, q, kSoughtEnd);
    end.sought = AsProbability(sought[root]);
    if (function.ends() > kOtherEnd) {
      end.other = AsProbability(EndProbability(*read_once, q, kOtherEnd)[root]);
    }
    if (function.ends() > kDeadEnd) {
      end.dead = AsProbability(EndProbability(*read_once, q, kDeadEnd)[root]);
    }
    if (request.node_probabilities) {
      const std::vector<int>& ids = function.points();
      for (std::size_t i = 0; i < ids.size(); ++i) {
        result.node_probability[ids[i]] = AsProbability(sought[read_once->terminals + i]);
      }
    }
  }

  const bool needs_bdd =
      request.polarity || request.minimal_cut_sets || request.prime_implicants ||
      (request.probabilities != nullptr && (read_once == nullptr || request.importance));
  if (needs_bdd) BddAnalysis(function, request, q, result).Run();
  if (std::fetestexcept(FE_UNDERFLOW)) {
    result.range_note =
        "some values are below 2.2e-308, the smallest normal double, and are written as 0 "
        "or with fewer digits";
  }
  return result;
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
