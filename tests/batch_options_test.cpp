// The options of ramivo-cli that add to a run: --count, --dot, --svg, --pla.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_tool.h"
#include "support/chain_description.h"
#include "support/test_support.h"

namespace ramivo {
namespace {

using testing::BatchOutcome;
using testing::RunBatchCaptured;
using testing::TempDir;

constexpr const char* kSuccess = "Výpočet úspěšně ukončen\n";
constexpr const char* kNoPath = "Warning: Žádná cesta nevede k hledanému konci. Výpočet končí.\n";
constexpr const char* kTooMany = "Warning: Příliš mnoho součinů. Výpočet končí.\n";

TEST(BatchOptions, CountLine) {
  struct Case {
    const char* label;
    std::string description;
    std::string out;
  };
  const Case cases[] = {
      {"nothing sought can be reached: counted after the search", "A x NE NIC\nENDBDD ANO A\n",
       std::string("Paths: sought 0, other 1, dead 1\n") + kNoPath},
      {"a cycle among nodes that reach no sought end", "A x B NE\nB y A NIC\nENDBDD ANO A\n",
       std::string("Paths: not counted, a cycle\n") + kNoPath},
      {"a cycle that cannot be reached", "S s NE ANO\nA x B ANO\nB y A NE\nENDBDD ANO S\n",
       std::string("Paths: sought 1, other 1, dead 0\n") + kSuccess},
      {"more paths than the store holds",
       testing::ChainDescription({.nodes = 16, .end_line = false}),
       std::string("Paths: sought 65536, other 0, dead 0\n") + kTooMany},
      {"paths counted, contradictory ones too", "A x B NE\nB x NE ANO\n",
       std::string("Paths: sought 1, other 2, dead 0\n") + kSuccess},
  };
  for (const Case& c : cases) {
    TempDir dir;
    BatchOutcome outcome = RunBatchCaptured({"--count", dir.Write("net.txt", c.description)});
    EXPECT_EQ(outcome.out, c.out) << c.label;
  }
}

TEST(BatchOptions, NoCountLineForARunThatCannotRead) {
  TempDir dir;
  std::string missing = dir.path() + "/missing.txt";
  BatchOutcome outcome = RunBatchCaptured({"--count", "--dot", "--pla", missing});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Cannot open file \"" + missing + "\". No such file or directory\n");
}

// An export that cannot be written is a failure of the environment: exit status 2, the
// reason on standard error, and the next FILE still runs.
TEST(BatchOptions, ExportThatCannotBeWrittenExitsTwo) {
  for (const char* option : {"--dot", "--pla"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    std::string blocked = dir.Write("blocked.txt", "A x NE ANO\n");
    std::string extension = std::string(option).substr(1);
    extension[0] = '.';
    std::filesystem::create_directory(blocked + extension);
    std::string good = dir.Write("good.txt", "A x NE ANO\n");
    BatchOutcome outcome = RunBatchCaptured({option, blocked, good});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "Cannot create file \"" + blocked + extension + "\". Is a directory\n");
    EXPECT_EQ(outcome.out, std::string(kSuccess) + kSuccess);
    EXPECT_TRUE(std::filesystem::exists(good + extension));
  }
}

TEST(BatchOptions, SvgWithoutGraphvizExitsTwo) {
  TempDir dir;
  std::string input = dir.Write("net.txt", "A x NE ANO\n");
  std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", dir.path().c_str(), 1);
  BatchOutcome outcome = RunBatchCaptured({"--svg", input});
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err.rfind("Cannot render file \"" + input + ".svg\". Graphviz's dot", 0), 0u)
      << outcome.err;
  EXPECT_TRUE(std::filesystem::exists(input + ".dot"));
  EXPECT_FALSE(std::filesystem::exists(input + ".svg"));
}

}  // namespace
}  // namespace ramivo
