// BddSession: the size hint of the first node table is a guess and never a limit; the node cap
// is one.
#include "quant/bdd_session.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "model/mef_reader.h"
#include "quant/fault_tree_function.h"
#include "quant/function_analysis.h"

namespace ramivo {
namespace {

// (a0 and b0) or ... or (a(n-1) and b(n-1)) with every a before every b: about 2^(n+1) nodes.
bdd Pairs(int n) {
  bdd result = bddfalse;
  for (int i = 0; i < n; ++i) {
    result = BddSession::Or(result, BddSession::And(bdd_ithvar(i), bdd_ithvar(n + i)));
  }
  return result;
}

// A large hint, one at the cap or right below it, asked the first node table for more than
// the cap allows; BuDDy rounded it up to a prime at or above the cap and then refused the
// cap as the table's maximum, so a function of a few nodes was refused as if it had passed
// the cap. A function past the cap is still refused, whatever the hint.
TEST(BddSession, SizeHintIsNotALimit) {
  constexpr int kCap = 30000;
  struct Case {
    int pairs;
    int hint;
    bool fits;
  };
  const Case cases[] = {
      {1, 0, true},     {1, kCap / 2, true}, {1, kCap - 20, true},  {1, kCap - 1, true},
      {1, kCap, true},  {1, kCap + 1, true}, {1, 100 * kCap, true}, {1, INT_MAX, true},
      {10, kCap, true}, {14, 0, false},      {14, kCap, false},     {14, INT_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pairs) + " pairs, hint " + std::to_string(c.hint));
    std::optional<BddFailure> failure;
    try {
      BddSession session(2 * c.pairs, c.hint, kCap);
      const bdd f = Pairs(c.pairs);
      EXPECT_NE(f, bddfalse);
    } catch (const BddError& error) {
      failure = error.failure();
    }
    if (c.fits) {
      EXPECT_FALSE(failure) << "refused";
    } else {
      EXPECT_EQ(failure, BddFailure::kNodeLimit);
    }
  }
}

// A fault tree whose formula is far larger than its function: A or B, A named 600 times. Its
// size hint (four nodes a formula and a thousand) passed every cap here, and the analysis
// said that the BDD of A or B needs more nodes than the cap.
TEST(BddSession, LargeFormulaOfASmallFunctionIsNotRefused) {
  std::string xml = "<opsa-mef><define-fault-tree name=\"t\"><define-gate name=\"top\"><or>";
  for (int i = 0; i < 600; ++i) xml += "<basic-event name=\"A\"/>";
  xml +=
      "<basic-event name=\"B\"/></or></define-gate></define-fault-tree><model-data>"
      "<define-basic-event name=\"A\"><float value=\"0.1\"/></define-basic-event>"
      "<define-basic-event name=\"B\"><float value=\"0.2\"/></define-basic-event>"
      "</model-data></opsa-mef>";
  const MefRead read = ReadMef({{"t.xml", xml}});
  ASSERT_TRUE(read.findings.empty());
  const std::optional<int> top = ChooseTopGate(read.model, "top");
  ASSERT_TRUE(top);
  const FaultTreeFunction function(read.model, *top);
  ASSERT_GE(function.size_hint(), 3000);
  std::vector<double> probabilities(read.model.basic_events.size() + 1);
  for (std::size_t e = 0; e < read.model.basic_events.size(); ++e) {
    probabilities[FaultTreeFunction::EventId(static_cast<int>(e))] =
        *read.model.basic_events[e].probability;
  }
  for (const int cap : {1000, 2000, 3000, function.size_hint(), function.size_hint() + 1}) {
    SCOPED_TRACE(cap);
    FunctionRequest request;
    request.probabilities = &probabilities;
    request.limits.max_bdd_nodes = cap;
    const FunctionAnalysis analysis = AnalyseFunction(function, request);
    EXPECT_EQ(analysis.probability_note, "");
    ASSERT_TRUE(analysis.probability);
    EXPECT_NEAR(analysis.probability->sought, 0.28, 1e-15);
    EXPECT_EQ(analysis.minimal_cut_sets.note, "");
    EXPECT_EQ(analysis.importance_note, "");
  }
}

}  // namespace
}  // namespace ramivo
