// AnalyseFunction: quantitative answers about the function that a searched diagram computes:
// exact probabilities of its three kinds of end, the importance of each condition for the
// sought end, coherence and polarity, minimal cut sets and prime implicants. It reads the
// state as the search leaves it and needs no product store; BuDDy is used only inside a call.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis_state.h"

namespace ramivo {

// How a condition moves the sought end: it only rises with the condition (kPositive), only
// falls (kNegative), does either depending on the other conditions (kBoth), or not at all.
enum class Polarity { kNone, kPositive, kNegative, kBoth };

const char* PolarityName(Polarity polarity);  // "none", "positive", "negative", "both"

// A literal: +code for the condition true, -code for it false. A cube lists its literals in
// condition-code order.
using Cube = std::vector<int>;

// The literal as products show it: the trimmed display name, '-' in front when negated.
std::string LiteralText(const AnalysisState& state, int literal);

// A list that may have been left out because a limit was hit; `note` then says which.
struct CubeList {
  std::optional<std::vector<Cube>> cubes;
  std::string note;
};

struct EndProbabilities {
  double sought = 0;
  double other = 0;
  double dead = 0;
};

// The importance of one condition for the sought end f. A quotient whose denominator is 0 is
// NaN when its numerator is 0 as well, +infinity otherwise.
struct Importance {
  int condition = 0;          // code
  double probability = 0;     // p(c)
  double birnbaum = 0;        // P(f|c=1) - P(f|c=0)
  double criticality = 0;     // birnbaum * p(c) / P(f)
  double fussell_vesely = 0;  // (P(f) - P(f|c=0)) / P(f)
  double raw = 0;             // P(f|c=1) / P(f)
  double rrw = 0;             // P(f) / P(f|c=0)
  double dif = 0;             // p(c) * P(f|c=1) / P(f)
};

struct QuantLimits {
  std::uint64_t max_cubes = 100000;                                     // per list
  std::chrono::steady_clock::duration time = std::chrono::seconds(10);  // per list
  int max_bdd_nodes = 1 << 22;  // BuDDy's node table: about 80 MiB
};

struct FunctionRequest {
  // p(c) by condition code (index 0 unused); nothing: no probabilities, no importance.
  // Every condition of the diagram needs a value in [0, 1].
  const std::vector<double>* probabilities = nullptr;
  bool importance = true;
  bool node_probabilities = true;
  bool polarity = true;  // coherence and polarity
  bool minimal_cut_sets = true;
  bool prime_implicants = true;
  QuantLimits limits;
};

struct FunctionAnalysis {
  std::vector<int> conditions;     // the diagram's conditions, ascending codes
  bool repeats_condition = false;  // some path tests a condition twice

  // With polarity: nothing when the BDD of the function exceeded a limit (see note).
  std::optional<bool> coherent;
  std::vector<Polarity> polarity;  // by `conditions`
  std::string polarity_note;
  CubeList minimal_cut_sets;
  CubeList prime_implicants;

  // With probabilities: nothing only when a diagram that tests a condition twice on a path
  // needs a BDD beyond the limits (see note).
  std::optional<EndProbabilities> probability;
  std::string probability_note;
  std::vector<Importance> importance;  // by `conditions`
  // By node code: the probability that the evaluation started at that node ends in the
  // sought end; NaN for the nodes the start node does not reach.
  std::vector<double> node_probability;
};

// The codes of the conditions tested by the nodes the start node reaches, ascending; empty
// when the state has no analysable diagram.
std::vector<int> DiagramConditions(const AnalysisState& state);

// Nothing unless the description was read without errors (MayCompute) and the diagram has a
// start node and no cycle that it reaches.
std::optional<FunctionAnalysis> AnalyseFunction(const AnalysisState& state,
                                                const FunctionRequest& request);

}  // namespace ramivo
