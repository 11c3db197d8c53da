// The options of ramivo-cli that add quantitative answers to a run: --prob PFILE (the
// Probability line, DOT labels) and --json, with their errors and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_tool.h"
#include "support/json_schema.h"
#include "support/test_support.h"

namespace ramivo {
namespace {

using testing::BatchOutcome;
using testing::ReadFile;
using testing::RunBatchCaptured;
using testing::TempDir;

const std::string kReports = std::string(RAMIVO_TEST_DATA) + "/reports/";

constexpr const char* kSuccess = "Výpočet úspěšně ukončen\n";
constexpr const char* kStructure =
    "Warning: Struktura BDD neumožňuje provést zadání. Výpočet končí.\n";
constexpr const char* kNoPath = "Warning: Žádná cesta nevede k hledanému konci. Výpočet končí.\n";
constexpr const char* kTooMany = "Warning: Příliš mnoho součinů. Výpočet končí.\n";

// A bad PFILE stops everything before the first FILE: each wrong line on standard error,
// exit status 2, no report.
TEST(BatchQuantOptions, BadProbabilityFileStopsBeforeAnyFile) {
  struct Case {
    const char* label;
    const char* pfile;
    std::vector<std::string> lines;  // after "PFILE:"
  };
  const Case cases[] = {
      {"not a number", "x 0.5\ny half\n", {"2: value \"half\" is not a number"}},
      {"outside [0, 1]", "x 2\n", {"1: value \"2\" is outside [0, 1]"}},
      {"a name given twice, and a line without a value",
       "x 0.5\nX 0.5\n\ny\n",
       {"2: name \"X\" given twice (first on line 1)", "4: no value after the name \"y\""}},
      {"a name too long", "abcdefghi 0.5\n", {"1: name \"abcdefghi\" has more than 8 characters"}},
      {"MEF: two events that are one condition name",
       "<opsa-mef><model-data>\n<define-basic-event name=\"x\"><float value=\"0.1\"/>"
       "</define-basic-event>\n<define-basic-event name=\"X\"><float value=\"0.2\"/>"
       "</define-basic-event>\n</model-data></opsa-mef>\n",
       {"3: basic events \"x\" and \"X\" are one condition name (first on line 2)"}},
      {"MEF: a value outside [0, 1]",
       "<opsa-mef><model-data>\n<define-basic-event name=\"x\"><float value=\"2\"/>"
       "</define-basic-event>\n</model-data></opsa-mef>\n",
       {"2: probability 2 of basic event \"x\" is outside [0, 1]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string pfile = dir.Write("p.txt", c.pfile);
    const std::string input = dir.Write("net.txt", "A x NE ANO\n");
    BatchOutcome outcome = RunBatchCaptured({"--count", "--json", "--prob", pfile, input});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    std::string expected;
    for (const std::string& line : c.lines) expected += pfile + ":" + line + "\n";
    EXPECT_EQ(outcome.err, expected);
    EXPECT_FALSE(std::filesystem::exists(input + ".Out"));
    EXPECT_FALSE(std::filesystem::exists(input + ".json"));
  }
}

// PFILE as MEF model data: the basic events' values at the mission time, expressions and
// shared parameters included; events whose names no condition can have are left out.
TEST(BatchQuantOptions, ModelDataAsProbabilityFile) {
  TempDir dir;
  const std::string pfile = dir.Write(
      "data.xml",
      "<?xml version=\"1.0\"?>\n<opsa-mef><model-data>\n"
      "<define-parameter name=\"rate\"><float value=\"1e-4\"/></define-parameter>\n"
      "<define-basic-event name=\"x\"><float value=\"0.5\"/></define-basic-event>\n"
      "<define-basic-event name=\"y\"><exponential><parameter name=\"rate\"/>"
      "<system-mission-time/></exponential></define-basic-event>\n"
      "<define-basic-event name=\"pump-fails\"><float value=\"0.9\"/></define-basic-event>\n"
      "</model-data></opsa-mef>\n");
  const std::string input = dir.Write("net.txt", "A x NE B\nB y NE ANO\nENDBDD ANO A\n");
  struct Case {
    std::vector<std::string> options;
    double hours;
  };
  for (const Case& c : {Case{{}, 8760}, Case{{"--mission-time", "1000"}, 1000}}) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--prob", pfile, input});
    const BatchOutcome outcome = RunBatchCaptured(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string prefix = "Probability: sought ";
    ASSERT_EQ(outcome.out.rfind(prefix, 0), 0u) << outcome.out;
    const double sought = std::stod(outcome.out.substr(prefix.size()));
    const double expected = 0.5 * -std::expm1(-1e-4 * c.hours);
    EXPECT_NEAR(sought, expected, 1e-15 * expected) << c.hours;
  }
}

// The importance of each event is that at the mission time, for a model and for a
// description whose probability file is MEF model data: for a or b, Birnbaum's of a is
// 1 - p(b) and that of b is 1 - p(a), with a = 1 - e^(-1e-4 t) and b = t / 87600.
TEST(BatchQuantOptions, ImportanceAtTheMissionTime) {
  TempDir dir;
  const std::string data =
      dir.Write("data.xml",
                "<opsa-mef><model-data>\n"
                "<define-basic-event name=\"a\"><exponential><float value=\"1e-4\"/>"
                "<system-mission-time/></exponential></define-basic-event>\n"
                "<define-basic-event name=\"b\"><div><system-mission-time/><float value=\"87600\"/>"
                "</div></define-basic-event>\n"
                "</model-data></opsa-mef>\n");
  const std::string tree =
      dir.Write("tree.xml",
                "<opsa-mef><define-fault-tree name=\"t\"><define-gate name=\"top\"><or>"
                "<basic-event name=\"a\"/><basic-event name=\"b\"/></or></define-gate>"
                "</define-fault-tree></opsa-mef>\n");
  const std::string description = dir.Write("net.txt", "A a B ANO\nB b NE ANO\nENDBDD ANO A\n");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string json;
  };
  const Case cases[] = {
      {"a model", {tree, data}, tree + ".json"},
      {"a description", {"--prob", data, description}, description + ".json"},
  };
  for (const Case& c : cases) {
    for (const double t : {8760.0, 1000.0, 0.5}) {
      SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(t));
      std::vector<std::string> args = {"--json"};
      if (t != 8760) args.insert(args.end(), {"--mission-time", std::to_string(t)});
      args.insert(args.end(), c.args.begin(), c.args.end());
      const BatchOutcome outcome = RunBatchCaptured(args);
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      const double a = -std::expm1(-1e-4 * t), b = t / 87600;
      const nlohmann::json file = nlohmann::json::parse(ReadFile(c.json));
      ASSERT_EQ(file["importance"].size(), 2u);
      for (const nlohmann::json& row : file["importance"]) {
        const bool is_a = row["condition"] == "a" || row["condition"] == "A";
        EXPECT_NEAR(row["probability"].get<double>(), is_a ? a : b, 1e-16) << row;
        EXPECT_NEAR(row["birnbaum"].get<double>(), is_a ? 1 - b : 1 - a, 1e-15) << row;
      }
    }
  }
}

TEST(BatchQuantOptions, UnreadableProbabilityFile) {
  TempDir dir;
  const std::string input = dir.Write("net.txt", "A x NE ANO\n");
  for (const std::string& pfile : {dir.path() + "/missing.txt", std::string()}) {
    BatchOutcome outcome = RunBatchCaptured({"--prob", pfile, input});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "Cannot open file \"" + pfile + "\". No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(input + ".Out"));
  }
}

TEST(BatchQuantOptions, ProbabilityLineAndExitStatus) {
  const char* const kPfile = "x 0.25\ny 0.5\nunused 1\n";
  struct Case {
    const char* label;
    std::string description;
    std::string out, err;  // err after "ramivo-cli: FILE: "
    int status;
  };
  const Case cases[] = {
      {"after the count line, ahead of the message", "A x NE ANO\n",
       std::string("Paths: sought 1, other 1, dead 0\n"
                   "Probability: sought 0.25, other 0.75, dead 0\n") +
           kSuccess,
       "", 0},
      {"three kinds of end", "A x B NIC\nB y NE ANO\n",
       std::string("Paths: sought 1, other 1, dead 1\n"
                   "Probability: sought 0.375, other 0.375, dead 0.25\n") +
           kSuccess,
       "", 0},
      {"a condition tested twice on a path takes one branch: one of the two paths counts",
       "A x B ANO\nB x NE ANO\n",
       std::string("Paths: sought 2, other 1, dead 0\n"
                   "Probability: sought 0.25, other 0.75, dead 0\n") +
           kSuccess,
       "", 0},
      {"nothing sought: the line all the same, ahead of the warning", "A x NE NIC\nENDBDD ANO A\n",
       std::string("Paths: sought 0, other 1, dead 1\n"
                   "Probability: sought 0, other 0.75, dead 0.25\n") +
           kNoPath,
       "", 1},
      {"a condition without a value", "A x B ANO\nB z NE ANO\nC q NE ANO\nENDBDD ANO A\n",
       std::string("Paths: sought 2, other 1, dead 0\n") + kSuccess, "no probability for z\n", 2},
      {"a cycle: no line", "A x B ANO\nB y A NE\nENDBDD ANO A\n",
       std::string("Paths: not counted, a cycle\n") + kStructure, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string pfile = dir.Write("p.txt", kPfile);
    const std::string input = dir.Write("net.txt", c.description);
    BatchOutcome outcome = RunBatchCaptured({"--count", "--prob", pfile, input});
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err.empty() ? "" : "ramivo-cli: " + input + ": " + c.err);
    EXPECT_EQ(outcome.status, c.status);
  }
}

// The numbers of the Probability line read back as the doubles of FILE.json.
TEST(BatchQuantOptions, ProbabilityLineInTheShortestExactForm) {
  TempDir dir;
  const std::string pfile = dir.Write("p.txt", "a 0.1\nb 0.2\nc 0.7\n");
  const std::string input = dir.Write("net.txt", "A a B ANO\nB b C ANO\nC c NE NIC\n");
  BatchOutcome outcome = RunBatchCaptured({"--prob", pfile, "--json", input});
  const nlohmann::json file = nlohmann::json::parse(ReadFile(input + ".json"));
  const std::string prefix = "Probability: sought ";
  ASSERT_EQ(outcome.out.rfind(prefix, 0), 0u) << outcome.out;
  const std::string line = outcome.out.substr(0, outcome.out.find('\n'));
  std::vector<double> read;
  for (const char* label : {"sought ", "other ", "dead "}) {
    const std::size_t at = line.find(label) + std::string(label).size();
    const std::size_t end = line.find(',', at);
    const std::string number = line.substr(at, end == std::string::npos ? end : end - at);
    double value = -1;
    std::from_chars(number.data(), number.data() + number.size(), value);
    read.push_back(value);
    // No more digits than that: one fewer would give another double.
    char shortest[32];
    EXPECT_EQ(number, std::string(shortest, std::to_chars(shortest, shortest + 32, value).ptr));
  }
  EXPECT_EQ(read[0], file["probability"]["sought"].get<double>());
  EXPECT_EQ(read[1], file["probability"]["other"].get<double>());
  EXPECT_EQ(read[2], file["probability"]["dead"].get<double>());
}

// A condition without a value: FILE.json is still written, without probabilities.
TEST(BatchQuantOptions, JsonWithoutProbabilitiesForAMissingValue) {
  TempDir dir;
  const std::string pfile = dir.Write("p.txt", "x 0.5\n");
  const std::string input = dir.Write("net.txt", "A x B ANO\nB y NE ANO\nB2 w NE ANO\n");
  BatchOutcome outcome = RunBatchCaptured({"--prob", pfile, "--json", input});
  EXPECT_EQ(outcome.status, 2);
  const nlohmann::json file = nlohmann::json::parse(ReadFile(input + ".json"));
  EXPECT_TRUE(file["probability"].is_null());
  EXPECT_TRUE(file["importance"].is_null());
  EXPECT_EQ(file["probability_note"], "no probability for y");
  EXPECT_EQ(file["coherent"], true);
  EXPECT_EQ(testing::SchemaViolations({input + ".json"}), "");
}

// With every option the reports of the bundled inputs stay byte for byte what they are.
TEST(BatchQuantOptions, ReportsUnchanged) {
  const char* names[] = {"start_mid_hi", "eight_findings", "root_no", "long_products",
                         "cycle",        "no_start",       "empty",   "mixed_errors"};
  TempDir dir;
  std::vector<std::string> args = {
      "--count", "--dot",  "--pla",
      "--json",  "--prob", dir.Write("p.txt", "# nothing the inputs use\nzz 0.5\n")};
  for (const char* name : names) {
    std::string input = dir.path() + "/" + name + ".txt";
    std::filesystem::copy_file(kReports + name + ".txt", input);
    args.push_back(input);
  }
  BatchOutcome outcome = RunBatchCaptured(args);
  EXPECT_EQ(outcome.status, 2);  // conditions without a value
  std::vector<std::string> json_files;
  for (const char* name : names) {
    const std::string input = dir.path() + "/" + name + ".txt";
    EXPECT_EQ(ReadFile(input + ".Out"), ReadFile(kReports + name + ".expected")) << name;
    json_files.push_back(input + ".json");  // three of them for descriptions with errors
  }
  EXPECT_EQ(testing::SchemaViolations(json_files), "");
}

TEST(BatchQuantOptions, DotLabelsWithProbabilities) {
  TempDir dir;
  const std::string pfile = dir.Write("p.txt", "x 0.25\ny 0.5\nu 0.5\n");
  const std::string input = dir.Write("net.txt", "A x B ANO\nB y NE ANO\nU u A NE\nENDBDD ANO A\n");
  RunBatchCaptured({"--dot", input});
  const std::string plain = ReadFile(input + ".dot");
  RunBatchCaptured({"--dot", "--prob", pfile, input});
  const std::string labelled = ReadFile(input + ".dot");
  EXPECT_EQ(plain.find("P = "), std::string::npos);
  EXPECT_NE(labelled.find("[label=\"A\\nx\\nP = 0.625\"]"), std::string::npos) << labelled;
  EXPECT_NE(labelled.find("[label=\"B\\ny\\nP = 0.5\"]"), std::string::npos) << labelled;
  // The node the start node does not reach has no probability; the rest is the same drawing.
  EXPECT_NE(labelled.find("[label=\"U\\nu\", color=grey"), std::string::npos) << labelled;
  std::string without = labelled;
  for (std::size_t at; (at = without.find("\\nP = ")) != std::string::npos;) {
    without.erase(at, without.find('"', at) - at);
  }
  EXPECT_EQ(without, plain);
}

// The limits of the lists on the two trains (--prob: PumpA 0.5, ValveA 0.3, PumpB 0.5, ValveB
// 0.3, Supply 0.2): cut sets PumpA PumpB 0.25, Supply 0.2, PumpA ValveB and ValveA PumpB 0.15,
// ValveA ValveB 0.09. Each row: the options, the cut sets listed, the cut (keys sorted, as
// nlohmann::json keeps them) and the note.
TEST(BatchQuantOptions, ListLimits) {
  struct Case {
    std::vector<std::string> options;
    std::string cut_sets;  // dumped
    std::string count;
    std::string cut;  // dumped, "null" for none
    std::string note;
  };
  const Case cases[] = {
      {{},
       R"([["PumpA","PumpB"],["Supply"],["PumpA","ValveB"],["ValveA","PumpB"],["ValveA","ValveB"]])",
       "5",
       "null",
       ""},
      {{"--max-sets", "2"},
       R"([["PumpA","PumpB"],["Supply"]])",
       "5",
       R"({"left_out":"3","limit":"max_sets"})",
       "3 of 5 minimal cut sets left out: the list stops at 2 sets"},
      {{"--cut-off", "0.15"},
       R"([["PumpA","PumpB"],["Supply"],["PumpA","ValveB"],["ValveA","PumpB"]])",
       "5",
       R"({"left_out":"1","limit":"cut_off"})",
       "1 of 5 minimal cut sets left out: their probability is below the cut-off 0.15"},
      {{"--limit-order", "1"}, R"([["Supply"]])", "1", "null", ""},
      {{"--limit-order", "2", "--cut-off", "0.2", "--max-sets", "1"},
       R"([["PumpA","PumpB"]])",
       "5",
       R"({"left_out":"4","limit":"max_sets"})",
       "4 of 5 minimal cut sets left out: the list stops at 1 set"},
  };
  TempDir dir;
  const std::string input = dir.path() + "/two_trains.txt";
  std::filesystem::copy_file(std::string(RAMIVO_SOURCE_DIR) + "/examples/two_trains.txt", input);
  const std::string pfile = std::string(RAMIVO_SOURCE_DIR) + "/examples/two_trains.prob";
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--prob", pfile, "--json", input});
    SCOPED_TRACE(::testing::PrintToString(args));
    const BatchOutcome outcome = RunBatchCaptured(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const nlohmann::json file = nlohmann::json::parse(ReadFile(input + ".json"));
    EXPECT_EQ(file["minimal_cut_sets"].dump(), c.cut_sets);
    EXPECT_EQ(file["minimal_cut_sets_count"], c.count);
    EXPECT_EQ(file.value("minimal_cut_sets_cut", nlohmann::json()).dump(), c.cut);
    EXPECT_EQ(file.value("minimal_cut_sets_note", ""), c.note);
    EXPECT_EQ(file.contains("limit_order"),
              std::find(c.options.begin(), c.options.end(), "--limit-order") != c.options.end());
    EXPECT_EQ(testing::SchemaViolations({input + ".json"}), "");
  }
}

// A model far beyond listing: "at least 10 of 40" has C(40, 10) = 847,660,528 minimal cut
// sets (its prime implicants, the function being coherent). FILE.json counts them exactly,
// lists the most probable ones within --max-sets and says how many it left out, and stays
// small and valid.
TEST(BatchQuantOptions, ModelWithHundredsOfMillionsOfCutSets) {
  TempDir dir;
  std::string model =
      "<?xml version=\"1.0\"?>\n<opsa-mef><define-fault-tree name=\"Vote\">\n"
      "<define-gate name=\"top\"><atleast min=\"10\">";
  for (int i = 1; i <= 40; ++i) model += "<basic-event name=\"e" + std::to_string(i) + "\"/>";
  model += "</atleast></define-gate></define-fault-tree>\n<model-data>\n";
  // Event i fails with probability i / 1000: the most probable set is e31 to e40.
  for (int i = 1; i <= 40; ++i) {
    model += "<define-basic-event name=\"e" + std::to_string(i) + "\"><float value=\"" +
             std::to_string(i / 1000.0) + "\"/></define-basic-event>\n";
  }
  model += "</model-data></opsa-mef>\n";
  const std::string input = dir.Write("vote.xml", model);
  // C(40, 10), counted here as Pascal's triangle does.
  std::vector<std::uint64_t> row{1};
  for (int n = 1; n <= 40; ++n) {
    std::vector<std::uint64_t> next(n + 1, 1);
    for (int k = 1; k < n; ++k) next[k] = row[k - 1] + row[k];
    row = next;
  }
  const std::string all = std::to_string(row[10]);
  const std::string left_out = std::to_string(row[10] - 1000);

  const BatchOutcome outcome = RunBatchCaptured({"--json", "--max-sets", "1000", input});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string text = ReadFile(input + ".json");
  EXPECT_LT(text.size(), 2u << 20);
  const nlohmann::json file = nlohmann::json::parse(text);
  // Coherent: the prime implicants are the cut sets, listed once.
  EXPECT_EQ(file["prime_implicants_are_minimal_cut_sets"], true);
  EXPECT_EQ(file["prime_implicants_count"], all);
  for (const std::string what : {"minimal cut sets"}) {
    SCOPED_TRACE(what);
    std::string key = what;
    std::replace(key.begin(), key.end(), ' ', '_');
    EXPECT_EQ(file[key + "_count"], all);
    ASSERT_EQ(file[key].size(), 1000u);
    EXPECT_EQ(file[key][0].dump(),
              R"(["e31","e32","e33","e34","e35","e36","e37","e38","e39","e40"])");
    EXPECT_EQ(file[key + "_note"],
              left_out + " of " + all + " " + what + " left out: the list stops at 1000 sets");
    EXPECT_EQ(file[key + "_cut"].dump(),
              R"({"left_out":")" + left_out + R"(","limit":"max_sets"})");
  }
  EXPECT_EQ(file["coherent"], true);
  EXPECT_EQ(testing::SchemaViolations({input + ".json"}), "");
}

TEST(BatchQuantOptions, BadListLimits) {
  const std::vector<std::vector<std::string>> cases = {
      {"--limit-order", "0"}, {"--limit-order", "x"}, {"--limit-order", "2.5"},
      {"--cut-off", "1.5"},   {"--cut-off", "-0.1"},  {"--cut-off", "nan"},
      {"--max-sets", "-1"},   {"--max-sets", "1e3"},  {"--max-sets", ""},
  };
  TempDir dir;
  const std::string input = dir.Write("net.txt", "A x B ANO\nB y NE ANO\n");
  for (const std::vector<std::string>& c : cases) {
    SCOPED_TRACE(c[0] + " " + c[1]);
    std::vector<std::string> args = c;
    args.insert(args.end(), {"--json", input});
    const BatchOutcome outcome = RunBatchCaptured(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.rfind("ramivo-cli: " + c[0] + ": ", 0), 0u) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(input + ".Out"));
  }
}

// A model whose BDD has tens of thousands of nodes (ORDER fixes the order a0..a13 b0..b13,
// under which PAIRS = OR(ai and bi) is wide), its events varying with time and trials, so
// that a million points or ten million trials take far longer than their budget: each is
// left out with a note and exit status 3 once the budget has passed, and on a terminal a line
// tells how far it has come meanwhile, blanked at the end.
TEST(BatchQuantOptions, LongAnswersKeepTheTimeBudgetAndShowHowFarTheyAre) {
  TempDir dir;
  std::string model =
      "<?xml version=\"1.0\"?><opsa-mef><define-fault-tree name=\"T\"><define-gate name=\"TOP\">"
      "<or><gate name=\"ORDER\"/><gate name=\"PAIRS\"/></or></define-gate>"
      "<define-gate name=\"ORDER\"><and>";
  for (const char side : {'a', 'b'}) {
    for (int i = 0; i < 14; ++i)
      model += "<basic-event name=\"" + std::string(1, side) + std::to_string(i) + "\"/>";
  }
  model += "</and></define-gate><define-gate name=\"PAIRS\"><or>";
  for (int i = 0; i < 14; ++i) {
    model += "<and><basic-event name=\"a" + std::to_string(i) + "\"/><basic-event name=\"b" +
             std::to_string(i) + "\"/></and>";
  }
  model += "</or></define-gate></define-fault-tree><model-data>";
  for (const char side : {'a', 'b'}) {
    for (int i = 0; i < 14; ++i) {
      model += "<define-basic-event name=\"" + std::string(1, side) + std::to_string(i) +
               "\"><exponential><uniform-deviate><float value=\"1e-6\"/><float value=\"1e-5\"/>"
               "</uniform-deviate><system-mission-time/></exponential></define-basic-event>";
    }
  }
  model += "</model-data></opsa-mef>\n";
  const std::string file = dir.Write("wide.xml", model);
  struct Case {
    const char* label;
    std::vector<std::string> options;
    std::string note, progress;
  };
  const std::vector<Case> cases = {
      {"a million points",
       {"--time-step", "0.00876001"},
       "no probability over time: the points take longer than the time allowed (",
       ": points of the curve: "},
      {"ten million trials",
       {"--uncertainty", "10000000"},
       "no uncertainty: the trials take longer than the time allowed (about ",
       ": trials: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = c.options;
    for (const char* more : {"--time-budget", "1.5", "--json"}) args.push_back(more);
    args.push_back(file);
    std::ostringstream out, err;
    EXPECT_EQ(RunBatch(args, out, err, true), 3) << err.str();
    EXPECT_NE(err.str().find("ramivo-cli: " + file + ": " + c.note), std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("\rramivo-cli: " + file + c.progress), std::string::npos) << err.str();
    // The progress line is blanked before the note.
    EXPECT_LT(err.str().rfind('\r'), err.str().find("ramivo-cli: " + file + ": no "));
    EXPECT_TRUE(out.str().rfind("Probability: sought ", 0) == 0) << out.str();
    // Without a terminal nothing tells how far it is.
    std::ostringstream quiet_out, quiet_err;
    RunBatch(args, quiet_out, quiet_err, false);
    EXPECT_EQ(quiet_err.str().find('\r'), std::string::npos);
  }
}

// --summary: the sets a person looks for (prime implicants where the function is not
// coherent, each with its probability and share of P) and the events ranked by importance;
// without probabilities the sets by size and no importance.
TEST(BatchQuantOptions, SummaryForAPerson) {
  TempDir dir;
  // x and not y: not coherent, one prime implicant.
  const std::string description = dir.Write("d.txt", "A x NE B\nB y ANO NE\n");
  const std::string pfile = dir.Write("p.prob", "x 0.5\ny 0.2\n");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"with probabilities",
       {"--summary", "--prob", pfile, description},
       "Probability: sought 0.4, other 0.6, dead 0\n"
       "Prime implicants: 1; the 1 most probable, with their share of P = 0.4:\n"
       "  1. 0.4 (100.0%) x -y\n"
       // The one prime implicant holds both: each has the whole share; P(f|y=0) = 0.5.
       "Importance: the 2 events of the greatest Fussell-Vesely measure:\n"
       "  x: Fussell-Vesely 1, Birnbaum 0.8, RAW 2, RRW inf\n"
       "  y: Fussell-Vesely 1, Birnbaum -0.5, RAW 0, RRW 0.8\n"
       "Výpočet úspěšně ukončen\n"},
      {"without probabilities",
       {"--summary", description},
       "Prime implicants: 1; the 1 most probable, with their share of P = none:\n"
       "  1. x -y\n"
       "Importance: none (no probabilities)\n"
       "Výpočet úspěšně ukončen\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const BatchOutcome outcome = RunBatchCaptured(c.args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, c.out);
  }
}

}  // namespace
}  // namespace ramivo
