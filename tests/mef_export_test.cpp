// FILE.xml of ramivo-cli --mef: the diagram as an MEF fault tree. Its gates, read back with
// the MEF reader, against formulas derived by hand; its function against the diagram walked
// under every assignment; when it is written and when not; and SCRAM's probability of the
// top gate against ramivo's own, on the examples and on random diagrams.
#include "exports/mef_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model/mef_reader.h"
#include "support/formula_value.h"
#include "support/random_diagram.h"
#include "support/test_support.h"

namespace ramivo {
namespace {

using testing::BatchOutcome;
using testing::ReadFile;
using testing::RunBatchCaptured;
using testing::TempDir;

// Runs ramivo-cli with `options` on `description`, written to net.txt in `dir`; FILE.xml as
// the MEF reader reads it, or nothing when there is no FILE.xml.
std::optional<MefRead> Export(const TempDir& dir, const std::string& description,
                              std::vector<std::string> options = {"--mef"}) {
  const std::string input = dir.Write("net.txt", description);
  options.push_back(input);
  RunBatchCaptured(options);
  if (!std::filesystem::exists(input + ".xml")) return std::nullopt;
  return ReadMefFiles({input + ".xml"});
}

// A formula in a short prefix notation: and(x, not(y)), gates and events by name.
std::string Render(const FaultTreeModel& model, int node) {
  const FormulaNode& f = model.formulas[node];
  switch (f.kind) {
    case FormulaKind::kGate:
      return model.gates[f.target].name;
    case FormulaKind::kBasicEvent:
      return model.basic_events[f.target].name;
    case FormulaKind::kConstant:
      return f.target == 1 ? "true" : "false";
    default:
      break;
  }
  const std::map<FormulaKind, const char*> names = {
      {FormulaKind::kAnd, "and"}, {FormulaKind::kOr, "or"}, {FormulaKind::kNot, "not"}};
  std::string text = names.count(f.kind) != 0 ? names.at(f.kind) : "?";
  text += "(";
  for (int i = 0; i < f.count; ++i) {
    text += (i > 0 ? ", " : "") + Render(model, model.formula_arguments[f.first + i]);
  }
  return text + ")";
}

// The gates, top-down as written, "name = formula"; then the basic events.
std::vector<std::string> Gates(const FaultTreeModel& model) {
  std::vector<std::string> lines;
  for (const Gate& gate : model.gates)
    lines.push_back(gate.name + " = " + Render(model, gate.formula));
  std::string events = "events:";
  for (const BasicEvent& event : model.basic_events) events += " " + event.name;
  lines.push_back(events);
  return lines;
}

TEST(MefExport, GatesFoldTheEnds) {
  struct Case {
    const char* label;
    const char* description;
    std::vector<std::string> gates;
  };
  const Case cases[] = {
      {"one test, yes to the sought end", "A x NE ANO\n", {"n_A = x", "events: x"}},
      {"one test, no to the sought end", "A x ANO NE\n", {"n_A = not(x)", "events: x"}},
      {"NE sought", "A x NE ANO\nENDBDD NE A\n", {"n_A = not(x)", "events: x"}},
      {"a dead end is not the sought end", "A x NIC ANO\n", {"n_A = x", "events: x"}},
      {"a branch to the sought end and one to a node",
       "A x B ANO\nB y NE ANO\n",
       {"n_A = or(x, and(not(x), n_B))", "n_B = y", "events: x y"}},
      {"a branch to the other end and one to a node",
       "A x NE B\nB y NE ANO\n",
       {"n_A = and(x, n_B)", "n_B = y", "events: x y"}},
      {"two nodes",
       "A x B C\nB y NE ANO\nC z ANO NE\n",
       {"n_A = or(and(x, n_C), and(not(x), n_B))", "n_C = not(z)", "n_B = y", "events: x y z"}},
      {"nodes whose branches agree fold into constants, and so does the node above",
       "A x B C\nB y ANO ANO\nC z NE NE\nD w A ANO\nENDBDD ANO D\n",
       {"n_D = or(w, and(not(w), n_A))", "n_A = not(x)", "events: x w"}},
      {"a start node that is constant is the top gate all the same",
       "A x T YES\n",
       {"n_A = true", "events:"}},
      {"a start node that reaches no sought end",
       "A x NE NIC\nENDBDD ANO A\n",
       {"n_A = false", "events:"}},
      {"a start node whose branches go to one node",
       "A x B B\nB y NE ANO\n",
       {"n_A = n_B", "n_B = y", "events: y"}},
      {"a condition tested twice on a path",
       "A x B NE\nB x ANO NE\n",
       {"n_A = and(not(x), n_B)", "n_B = not(x)", "events: x"}},
      {"a node and a condition of one name; a condition that starts with a digit; case kept",
       "Valve Valve v2 ANO\nv2 2nd NE ANO\n",
       {"n_Valve = or(Valve, and(not(Valve), n_v2))", "n_v2 = c_2nd", "events: Valve c_2nd"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    TempDir dir;
    const std::optional<MefRead> read = Export(dir, test.description);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->findings.empty()) << FindingText(read->findings.front());
    EXPECT_EQ(Gates(read->model), test.gates);
    ASSERT_EQ(read->model.top_gates.size(), 1u);
    EXPECT_EQ(read->model.top_gates.front(), 0);
  }
}

// The whole file, for the layout of what the reader does not show: declaration, label,
// floats.
TEST(MefExport, FileWithProbabilities) {
  TempDir dir;
  const std::string input = dir.Write("net.txt", "A x B ANO\nB y NE ANO\n");
  const std::string pfile = dir.Write("p.txt", "x 0.25\nY 1e-3\nunused 1\n");
  const BatchOutcome outcome = RunBatchCaptured({"--mef", "--prob", pfile, input});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(ReadFile(input + ".xml"), R"(<?xml version="1.0" encoding="UTF-8"?>
<opsa-mef>
  <define-fault-tree name="diagram">
    <label>The diagram reaches ANO</label>
    <define-gate name="n_A">
      <or>
        <basic-event name="x" />
        <and>
          <not>
            <basic-event name="x" />
          </not>
          <gate name="n_B" />
        </and>
      </or>
    </define-gate>
    <define-gate name="n_B">
      <basic-event name="y" />
    </define-gate>
    <define-basic-event name="x">
      <float value="0.25" />
    </define-basic-event>
    <define-basic-event name="y">
      <float value="0.001" />
    </define-basic-event>
  </define-fault-tree>
</opsa-mef>
)");
  // A condition without a value: the file is written with what there is, and the run fails
  // as it does without --mef.
  const std::string partial = dir.Write("q.txt", "x 0.25\n");
  EXPECT_EQ(RunBatchCaptured({"--mef", "--prob", partial, input}).status, 2);
  const MefRead read = ReadMefFiles({input + ".xml"});
  ASSERT_TRUE(read.findings.empty());
  ASSERT_EQ(read.model.basic_events.size(), 2u);
  EXPECT_EQ(read.model.basic_events[0].probability, 0.25);
  EXPECT_FALSE(read.model.basic_events[1].probability);
}

TEST(MefExport, WrittenOnlyForADiagramWithAStartNodeAndNoCycle) {
  const std::pair<const char*, const char*> not_written[] = {
      {"errors in the description", "A x NE\n"},
      {"no start node", "A x B NE\nB y A ANO\n"},
      {"a cycle from the start node", "A x B NE\nB y A ANO\nENDBDD ANO A\n"},
  };
  for (const auto& [label, description] : not_written) {
    TempDir dir;
    EXPECT_FALSE(Export(dir, description)) << label;
  }
  // The report and the messages do not change with --mef; a cycle the start node does not
  // reach is no hindrance.
  const std::string description = "A x NE ANO\nB y C NE\nC z B ANO\nENDBDD ANO A\n";
  TempDir plain, with_mef;
  const std::string input = plain.Write("net.txt", description);
  const BatchOutcome without = RunBatchCaptured({input});
  const BatchOutcome with = RunBatchCaptured({"--mef", with_mef.Write("net.txt", description)});
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(with.status, without.status);
  EXPECT_EQ(ReadFile(with_mef.path() + "/net.txt.Out"), ReadFile(input + ".Out"));
  EXPECT_TRUE(std::filesystem::exists(with_mef.path() + "/net.txt.xml"));
}

// Whether the diagram, walked from node 0 under `bits` (condition i true when bit i is set),
// ends in the sought kind of end.
bool ReachesSoughtEnd(const testing::RandomDiagram& diagram, unsigned bits) {
  int branch = 0;
  while (branch >= 0) {
    const testing::RandomDiagram::Node& node = diagram.nodes[branch];
    branch = node.branch[(bits >> node.condition) & 1];
  }
  const EndType end = EndTypeOf(-1 - branch);
  return end != EndType::kDead && (end == EndType::kYes) == diagram.seek_yes;
}

// The top gate's function equals the diagram's under every assignment of the conditions.
TEST(MefExport, TopGateIsTheDiagramsFunction) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 200; ++round) {
    const testing::RandomDiagram diagram = testing::MakeRandomDiagram(random, {});
    SCOPED_TRACE(diagram.text);
    TempDir dir;
    const std::optional<MefRead> read = Export(dir, diagram.text);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->findings.empty()) << FindingText(read->findings.front());
    const FaultTreeModel& model = read->model;
    ASSERT_EQ(model.top_gates, std::vector<int>{0});
    // Basic event e is condition C<k>: bit k of the diagram's assignment.
    std::vector<int> condition_of;
    for (const BasicEvent& event : model.basic_events) {
      ASSERT_EQ(event.name[0], 'C');
      condition_of.push_back(std::stoi(event.name.substr(1)));
    }
    for (unsigned bits = 0; bits < 256; ++bits) {
      std::uint64_t events = 0;
      for (std::size_t e = 0; e < condition_of.size(); ++e) {
        events |= std::uint64_t{(bits >> condition_of[e]) & 1} << e;
      }
      ASSERT_EQ(testing::FormulaValue(model, model.gates[0].formula, events),
                ReachesSoughtEnd(diagram, bits))
          << "assignment " << bits;
    }
  }
}

bool ScramInstalled() {
  return std::system("command -v scram >/dev/null 2>&1") == 0;
}

// SCRAM's probability of the top gate of `model`, as it prints it (six significant digits);
// fails the test when SCRAM refuses the file (`validate`: its check of the file alone, too).
std::string ScramProbability(const std::string& model, const TempDir& dir, bool validate) {
  const std::string report = dir.path() + "/scram-report.xml";
  const std::string log = dir.path() + "/scram.log";
  if (validate) {
    const int status =
        std::system(("scram --validate '" + model + "' >'" + log + "' 2>&1").c_str());
    EXPECT_EQ(status, 0) << ReadFile(log);
  }
  const int run = std::system(
      ("scram --probability true -o '" + report + "' '" + model + "' >'" + log + "' 2>&1").c_str());
  EXPECT_EQ(run, 0) << ReadFile(log);
  if (run != 0) return "";
  const std::string text = ReadFile(report);
  std::smatch match;
  if (!std::regex_search(text, match,
                         std::regex(R"re(<sum-of-products [^>]*probability="([^"]+)")re"))) {
    ADD_FAILURE() << "no probability in SCRAM's report:\n" << text;
    return "";
  }
  return match[1];
}

// ramivo's Probability line: the sought probability.
double SoughtProbability(const std::string& out) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(out, match, std::regex(R"(Probability: sought (\S+),)"))) << out;
  return match.empty() ? std::nan("") : std::stod(match[1]);
}

// SCRAM prints six significant digits: the two agree when they differ by at most half a
// unit in the sixth digit.
void ExpectSameProbability(double ramivo, const std::string& scram) {
  ASSERT_FALSE(scram.empty());
  const double printed = std::stod(scram);
  EXPECT_LE(std::fabs(printed - ramivo), 5e-6 * std::fabs(ramivo) + 1e-300)
      << "ramivo " << ramivo << ", SCRAM " << scram;
}

TEST(MefExport, ScramReadsTheFileAndGivesTheSameProbability) {
  if (!ScramInstalled()) GTEST_SKIP() << "SCRAM is not installed (scram not on the PATH)";
  const std::string examples = std::string(RAMIVO_SOURCE_DIR) + "/examples/";
  // The examples: two_trains with its own probabilities, the others with some of ours, the
  // conditions named in the second column of their node lines.
  for (const char* name : {"two_trains.txt", "alarm.txt", "start_mid_hi.txt"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string description = ReadFile(examples + name);
    const std::string input = dir.Write(name, description);
    std::string pfile = examples + "two_trains.prob";
    if (std::string(name) != "two_trains.txt") {
      std::istringstream lines(description);
      std::string line, node, condition;
      std::map<std::string, std::string> by_condition;  // each condition once
      for (int i = 1; std::getline(lines, line); ++i) {
        std::istringstream fields(line);
        if (fields >> node >> condition && node != "ENDBDD") {
          by_condition.emplace(condition, "0." + std::to_string(i) + "7");
        }
      }
      std::string probabilities;
      for (const auto& [condition, value] : by_condition) {
        probabilities += condition + " " + value + "\n";
      }
      pfile = dir.Write("p.txt", probabilities);
    }
    const BatchOutcome outcome = RunBatchCaptured({"--mef", "--prob", pfile, input});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    ExpectSameProbability(SoughtProbability(outcome.out),
                          ScramProbability(input + ".xml", dir, true));
  }
  std::mt19937 random(1213);
  std::uniform_int_distribution<int> permille(1, 999);
  for (int round = 0; round < 20; ++round) {
    const testing::RandomDiagram diagram = testing::MakeRandomDiagram(random, {});
    SCOPED_TRACE(diagram.text);
    TempDir dir;
    std::string probabilities;
    for (int c = 0; c < 8; ++c) {
      probabilities +=
          "C" + std::to_string(c) + " " + std::to_string(permille(random) / 1000.0) + "\n";
    }
    const std::string input = dir.Write("net.txt", diagram.text);
    const BatchOutcome outcome =
        RunBatchCaptured({"--mef", "--prob", dir.Write("p.txt", probabilities), input});
    ASSERT_EQ(outcome.err, "");
    ExpectSameProbability(SoughtProbability(outcome.out),
                          ScramProbability(input + ".xml", dir, false));
  }
}

}  // namespace
}  // namespace ramivo
