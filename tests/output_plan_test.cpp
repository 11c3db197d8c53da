// The files a run writes, as the job layer plans them: checked before anything runs (none may
// be an input of the run, nor a device, a FIFO or a socket), every planned one that a run
// does not give removed whatever ended it, FILE.json bounded in size, all of them put in
// another folder on request, and the options that do nothing for the FILEs given named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_tool.h"
#include "support/restricted_child.h"
#include "support/test_support.h"

namespace ramivo {
namespace {

using testing::BatchOutcome;
using testing::ReadFile;
using testing::RunBatchCaptured;
using testing::TempDir;

const std::string kModel =
    "<?xml version=\"1.0\"?>\n<opsa-mef><define-fault-tree name=\"T\">\n"
    "<define-gate name=\"TOP\"><or><basic-event name=\"A\"/><basic-event name=\"B\"/></or>"
    "</define-gate></define-fault-tree>\n<model-data>\n"
    "<define-basic-event name=\"A\"><exponential><float value=\"1e-4\"/><system-mission-time/>"
    "</exponential></define-basic-event>\n"
    "<define-basic-event name=\"B\"><float value=\"0.2\"/></define-basic-event>\n"
    "</model-data></opsa-mef>\n";

// An output that is an input of the run, by any path to it, is refused before anything is
// run: the input stays, no report is written, exit status 2.
TEST(OutputPlan, AnOutputThatIsAnInputIsRefusedBeforeAnythingRuns) {
  TempDir dir;
  const std::string model = dir.Write("model.xml", kModel);
  const std::string description = dir.Write("d.txt", "A x NE ANO\n");
  const std::string other = dir.Write("d.txt.json", "B y NE ANO\n");
  const std::string probabilities = dir.Write("out.txt.prob", "x 0.5\n");
  const std::string link = dir.path() + "/link.xml";
  ASSERT_EQ(::symlink("model.xml", link.c_str()), 0);
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string output, input;
  };
  const std::vector<Case> cases = {
      {"--description over the model it describes", {"--description", model, model}, model, model},
      {"FILE.json of one description that is another",
       {"--json", description, other},
       other,
       other},
      {"OUT.prob that is the probability file",
       {"--description", dir.path() + "/out.txt", "--prob", probabilities, model},
       probabilities,
       probabilities},
      {"the file a link to the model leads to", {"--description", model, link}, model, link},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string before = ReadFile(c.output);
    const BatchOutcome outcome = RunBatchCaptured(c.args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "ramivo-cli: " + c.output + ": an input of this run (" + c.input +
                               "); not replaced, nothing run\n");
    EXPECT_EQ(ReadFile(c.output), before);
    EXPECT_FALSE(std::filesystem::exists(description + ".Out"));
  }
}

// Files of an earlier run of the model (FIRST.json, the curve) do not survive a run that does
// not give them, whatever ends it: a malformed model, a value outside [0, 1], a basic event
// without a value, a write that fails. Each run exits 2.
TEST(OutputPlan, NoOutputOfAnEarlierRunSurvivesARunThatEndsEarly) {
  struct Case {
    const char* label;
    std::string model;
    std::vector<std::string> options;
    std::uint64_t file_size_limit;  // 0: none
  };
  std::string outside = kModel;
  outside.replace(outside.find("1e-4"), 4, "1e-3");  // A = 1 - e^-8.76 at 8760 h: valid
  outside.replace(outside.find("<exponential><float value=\"1e-3\"/><system-mission-time/>"
                               "</exponential>"),
                  std::string("<exponential><float value=\"1e-3\"/><system-mission-time/>"
                              "</exponential>")
                      .size(),
                  "<mul><float value=\"1e-3\"/><system-mission-time/></mul>");
  std::string without_value = kModel;
  without_value.replace(without_value.find("<float value=\"0.2\"/>"), 20, "");
  const std::vector<Case> cases = {
      {"a malformed model", kModel + "<broken", {}, 0},
      {"a value outside [0, 1] at the mission time", outside, {}, 0},
      {"a basic event without a value", without_value, {}, 0},
      {"FIRST.json cannot be written whole", kModel, {}, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string model = dir.Write("m.xml", c.model);
    const std::vector<std::string> older = {model + ".json", model + ".curve.csv"};
    for (const std::string& path : older) testing::WriteFile(path, "old");
    std::vector<std::string> args = {"--json", "--time-step", "1000", model};
    testing::RunRestricted(
        {.file_size_limit =
             c.file_size_limit ? std::optional<std::uint64_t>(c.file_size_limit) : std::nullopt},
        [&] {
          const BatchOutcome outcome = RunBatchCaptured(args);
          EXPECT_EQ(outcome.status, 2) << outcome.err;
          EXPECT_NE(outcome.err, "");
        });
    for (const std::string& path : older) {
      EXPECT_FALSE(std::filesystem::exists(path) && ReadFile(path) == "old") << path;
    }
    EXPECT_TRUE(testing::FolderEntries(dir.path()).size() >= 1);
    for (const std::string& entry : testing::FolderEntries(dir.path())) {
      EXPECT_NE(entry[0], '.') << "left behind: " << entry;
    }
  }
}

// FILE.json that would pass --max-json-size is not written: a note names the limit, the
// older file goes, no temporary is left, and the status is that of a limit (3). Within the
// limit it is written as usual.
TEST(OutputPlan, FileJsonKeepsItsSizeLimit) {
  TempDir dir;
  std::string model = "<opsa-mef><define-fault-tree name=\"T\"><define-gate name=\"TOP\"><and>";
  for (int i = 0; i < 8; ++i) model += "<gate name=\"G" + std::to_string(i) + "\"/>";
  model += "</and></define-gate>";
  std::string data;
  for (int i = 0; i < 8; ++i) {
    model += "<define-gate name=\"G" + std::to_string(i) + "\"><or>";
    for (int j = 0; j < 3; ++j) {
      const std::string name = "event_" + std::to_string(i) + "_" + std::to_string(j);
      model += "<basic-event name=\"" + name + "\"/>";
      data +=
          "<define-basic-event name=\"" + name + "\"><float value=\"0.1\"/></define-basic-event>";
    }
    model += "</or></define-gate>";
  }
  model += "</define-fault-tree><model-data>" + data + "</model-data></opsa-mef>\n";
  const std::string file = dir.Write("many.xml", model);  // 3^8 = 6561 cut sets
  testing::WriteFile(file + ".json", "old");
  const BatchOutcome bounded = RunBatchCaptured({"--json", "--max-json-size", "64K", file});
  EXPECT_EQ(bounded.status, 3);
  EXPECT_EQ(bounded.err, "ramivo-cli: " + file +
                             ".json: not written: it would pass 65536 bytes, its limit "
                             "(--max-json-size)\n");
  EXPECT_FALSE(std::filesystem::exists(file + ".json"));
  EXPECT_EQ(testing::FolderEntries(dir.path()), std::vector<std::string>{"many.xml"});
  const BatchOutcome whole = RunBatchCaptured({"--json", file});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(nlohmann::json::parse(ReadFile(file + ".json"))["minimal_cut_sets_count"], "6561");
  // A size that is not one is a bad argument.
  const BatchOutcome bad = RunBatchCaptured({"--json", "--max-json-size", "1T", file});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "ramivo-cli: --max-json-size: not a size: '1T'\n"
            "Try 'ramivo-cli --help' for more information.\n");
}

// --output-dir puts every file of the run in one folder, named as beside its input: a model
// and a description in a folder the user may not write are analysed all the same.
TEST(OutputPlan, OutputFolderTakesEveryFile) {
  TempDir dir;
  const std::string inputs = dir.path() + "/inputs";
  const std::string outputs = dir.path() + "/outputs";
  std::filesystem::create_directories(inputs);
  std::filesystem::create_directories(outputs);
  testing::WriteFile(inputs + "/m.xml", kModel);
  testing::WriteFile(inputs + "/d.txt", "A x NE ANO\n");
  testing::WriteFile(inputs + "/d.prob", "x 0.5\n");
  ASSERT_EQ(::chmod(inputs.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(outputs.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  testing::RunRestricted({.unprivileged = true}, [&] {
    const BatchOutcome model = RunBatchCaptured(
        {"--output-dir", outputs, "--json", "--time-step", "1000", inputs + "/m.xml"});
    EXPECT_EQ(model.status, 0) << model.err;
    const BatchOutcome description =
        RunBatchCaptured({"--output-dir", outputs, "--json", "--dot", "--prob", inputs + "/d.prob",
                          inputs + "/d.txt"});
    EXPECT_EQ(description.status, 0) << description.err;
  });
  if (::testing::Test::IsSkipped()) return;
  EXPECT_EQ(testing::FolderEntries(outputs),
            (std::vector<std::string>{"d.txt.Out", "d.txt.dot", "d.txt.json", "m.xml.curve.csv",
                                      "m.xml.json"}));
  EXPECT_EQ(testing::FolderEntries(inputs), (std::vector<std::string>{"d.prob", "d.txt", "m.xml"}));
  ASSERT_EQ(::chmod(inputs.c_str(), 0755), 0);
}

// An option that does nothing for the FILEs given says so on standard error; the run goes
// on as without it. --description without a model to describe, and an empty --top or
// --description, are bad arguments.
TEST(OutputPlan, OptionsThatDoNothingSaySo) {
  TempDir dir;
  const std::string model = dir.Write("m.xml", kModel);
  const std::string description = dir.Write("d.txt", "A x NE ANO\n");
  const std::string hint = "Try 'ramivo-cli --help' for more information.\n";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"exports of descriptions with a model",
       {"--dot", "--pla", "--count", model},
       0,
       "ramivo-cli: --count applies to descriptions only; ignored for the model " + model +
           "\nramivo-cli: --dot applies to descriptions only; ignored for the model " + model +
           "\nramivo-cli: --pla applies to descriptions only; ignored for the model " + model +
           "\n"},
      {"--svg with a model and no curve or trials",
       {"--svg", model},
       0,
       "ramivo-cli: --svg applies to descriptions only; ignored for the model " + model + "\n"},
      {"--top with descriptions only",
       {"--top", "G", description},
       0,
       "ramivo-cli: --top applies to an MEF model only; ignored\n"},
      {"a list's limit without --json",
       {"--max-sets", "5", model},
       0,
       "ramivo-cli: --limit-order, --cut-off and --max-sets shape the lists of FILE.json "
       "(--json); ignored\n"},
      {"--json with --equivalent",
       {"--json", "--equivalent", model, description},
       1,
       "ramivo-cli: --json does nothing with --equivalent; ignored\n"},
      {"--description without a model",
       {"--description", dir.path() + "/o.txt", description},
       2,
       "ramivo-cli: --description: no MEF model among the FILEs to write as a description\n"},
      {"an empty --description",
       {"--description", "", model},
       2,
       "ramivo-cli: --description: an empty path names no file\n" + hint},
      {"an empty --top",
       {"--top", "", model},
       2,
       "ramivo-cli: --top: an empty name names no gate\n" + hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const BatchOutcome outcome = RunBatchCaptured(c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.err, c.err);
  }
}

// Names in the lines on standard error come with their control characters escaped: a model
// cannot drive the terminal (ESC [ 31 m, a window title ended by BEL).
TEST(OutputPlan, ControlCharactersInNamesAreShownEscaped) {
  TempDir dir;
  std::string model = kModel;
  model.replace(model.find("name=\"B\"/>"), 10, "name=\"&#x1b;[31mRED&#x7;\"/>");
  model.replace(model.find("name=\"B\">"), 9, "name=\"&#x1b;[31mRED&#x7;\">");
  const std::string file = dir.Write("m.xml", model);
  const BatchOutcome outcome = RunBatchCaptured({file});
  EXPECT_EQ(outcome.status, 2);
  const std::string shown = "\"\\x1b[31mRED\\x07\" is not a valid name\n";
  EXPECT_EQ(outcome.err, file + ":3: " + shown + file + ":6: " + shown);
}

}  // namespace
}  // namespace ramivo
