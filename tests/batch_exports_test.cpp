// The exports of ramivo-cli (FILE.dot, FILE.svg, FILE.pla, FILE.json) over more than one run
// in the same folder: each export asked for shows the last run or is gone, whatever stands at
// its name, and a failure to write one neither leaves a file cut short nor stops the others.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/restricted_child.h"
#include "support/test_support.h"

namespace ramivo {
namespace {

using testing::BatchOutcome;
using testing::FolderEntries;
using testing::ReadFile;
using testing::RunBatchCaptured;
using testing::TempDir;
using testing::WriteFile;

// Succeed with the product "-x y", and with "-p q".
constexpr const char* kSuccess = "A x B NE\nB y NE ANO\n";
constexpr const char* kOtherSuccess = "P p Q NE\nQ q NE ANO\n";
constexpr const char* kErrors = "A x NE\n";
// Read without errors, drawn, but no path reaches the sought end.
constexpr const char* kNoPath = "A x NE NIC\nENDBDD ANO A\n";
// Two trains of a pump and a valve that share a supply: a JSON file with probabilities is
// larger than the report, its PLA file smaller.
constexpr const char* kTwoTrains =
    "A1 PA A2 B1\nA2 VA A3 B1\nA3 S NE B1\nB1 PB B2 ANO\nB2 VB B3 ANO\nB3 S NE ANO\n"
    "ENDBDD ANO A1\n";
constexpr const char* kTwoTrainsProbabilities = "PA 0.5\nVA 0.3\nS 0.2\nPB 0.5\nVB 0.3\n";

struct Export {
  const char* option;
  const char* suffix;
};
const Export kExports[] = {
    {"--json", ".json"}, {"--dot", ".dot"}, {"--svg", ".svg"}, {"--pla", ".pla"}};

bool GraphvizInstalled() {
  static const bool installed = std::system("command -v dot > /dev/null 2>&1") == 0;
  return installed;
}

// What stands at `path`, without following a link.
std::string KindOf(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  if (S_ISREG(info.st_mode)) return "file";
  if (S_ISLNK(info.st_mode)) return "link";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  return "other";
}

// Hidden names in the folder: a temporary file left behind.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : FolderEntries(folder)) {
    if (name[0] == '.') hidden.push_back(name);
  }
  return hidden;
}

// A first run that succeeds, then a second run in the same folder that does not reach what
// an export shows: the export shows the second run or is gone.
TEST(BatchExports, SecondRunLeavesNoStaleExport) {
  struct Second {
    const char* label;
    const char* description;
    bool backup_is_a_folder;  // the previous report cannot be kept: an I/O error ends the run
    int status;
    const char* err;  // after the input's path; empty for nothing
    // What the export holds after the second run, by kExports' order; null where it must be
    // gone.
    const char* holds[4];
  };
  const Second seconds[] = {
      {"a description with errors",
       kErrors,
       false,
       1,
       "",
       {"\"verdict\": \"description_errors\"", nullptr, nullptr, nullptr}},
      {"no path to the sought end",
       kNoPath,
       false,
       1,
       "",
       {"\"verdict\": \"no_path\"", "nic [shape=box", ">NIC<", nullptr}},
      {"the previous report cannot be kept",
       kSuccess,
       true,
       2,
       ".Out\". Is a directory",
       {nullptr, nullptr, nullptr, nullptr}},
  };
  bool svg_skipped = false;
  for (int e = 0; e < 4; ++e) {
    const Export& ex = kExports[e];
    if (ex.suffix == std::string(".svg") && !GraphvizInstalled()) {
      svg_skipped = true;
      continue;
    }
    for (const Second& second : seconds) {
      SCOPED_TRACE(std::string(ex.option) + ", then " + second.label);
      TempDir dir;
      const std::string input = dir.Write("net.txt", kSuccess);
      const std::string path = input + ex.suffix;
      ASSERT_EQ(RunBatchCaptured({ex.option, input}).status, 0);
      ASSERT_EQ(KindOf(path), "file");

      WriteFile(input, second.description);
      if (second.backup_is_a_folder) {
        ASSERT_EQ(::mkdir((input + ".BAK").c_str(), 0755), 0);
      }
      BatchOutcome outcome = RunBatchCaptured({ex.option, input});
      EXPECT_EQ(outcome.status, second.status);
      const std::string err =
          *second.err == '\0' ? "" : "Cannot rename file \"" + input + second.err + "\n";
      EXPECT_EQ(outcome.err, err);
      if (second.holds[e] == nullptr) {
        EXPECT_EQ(KindOf(path), "nothing");
      } else {
        ASSERT_EQ(KindOf(path), "file");
        EXPECT_NE(ReadFile(path).find(second.holds[e]), std::string::npos) << ReadFile(path);
      }
      EXPECT_TRUE(Temporaries(dir.path()).empty());
    }
  }
  if (svg_skipped) GTEST_SKIP() << "Graphviz's dot is not installed: --svg was not tried";
}

// The export that cannot be made this time: FILE.svg without Graphviz, FILE.json past a file
// size limit that the report stays within. The old file goes, the others are made, and nothing
// cut short or temporary is left.
TEST(BatchExports, ExportThatCannotBeMadeRemovesTheOldOne) {
  {
    SCOPED_TRACE("--svg without Graphviz");
    if (!GraphvizInstalled()) GTEST_SKIP() << "Graphviz's dot is not installed";
    TempDir dir;
    const std::string input = dir.Write("net.txt", kSuccess);
    ASSERT_EQ(RunBatchCaptured({"--svg", input}).status, 0);
    ASSERT_EQ(KindOf(input + ".svg"), "file");
    WriteFile(input, kNoPath);
    const char* path = std::getenv("PATH");
    const std::string saved = path != nullptr ? path : "";
    ::setenv("PATH", dir.path().c_str(), 1);
    BatchOutcome outcome = RunBatchCaptured({"--svg", input});
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "Cannot render file \"" + input +
                               ".svg\". Graphviz's dot cannot be run: No such file or directory\n");
    EXPECT_EQ(KindOf(input + ".svg"), "nothing");
    EXPECT_NE(ReadFile(input + ".dot").find("nic [shape=box"), std::string::npos);
    EXPECT_TRUE(Temporaries(dir.path()).empty());
  }
  {
    SCOPED_TRACE("--json past the file size limit");
    TempDir dir;
    const std::string input = dir.Write("net.txt", kTwoTrains);
    const std::string pfile = dir.Write("p.txt", kTwoTrainsProbabilities);
    const std::vector<std::string> args = {"--prob", pfile, "--pla", "--json", input};
    ASSERT_EQ(RunBatchCaptured(args).status, 0);
    const std::size_t report = ReadFile(input + ".Out").size();
    const std::string pla = ReadFile(input + ".pla");
    ASSERT_GT(ReadFile(input + ".json").size(), report);
    ASSERT_LT(pla.size(), report);
    testing::RunRestricted({.file_size_limit = report}, [&] {
      BatchOutcome outcome = RunBatchCaptured(args);
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.err, "Cannot write file \"" + input + ".json\". File too large\n");
    });
    if (::testing::Test::IsSkipped()) return;
    EXPECT_EQ(ReadFile(input + ".Out").size(), report);
    EXPECT_EQ(ReadFile(input + ".pla"), pla);
    EXPECT_EQ(KindOf(input + ".json"), "nothing");
    EXPECT_TRUE(Temporaries(dir.path()).empty());
  }
}

// One export that cannot be written does not keep the others from being written.
TEST(BatchExports, EachExportIsAttempted) {
  TempDir dir;
  const std::string input = dir.Write("net.txt", kSuccess);
  ASSERT_EQ(::mkdir((input + ".dot").c_str(), 0755), 0);
  std::vector<std::string> args = {"--pla", "--json", input};
  if (GraphvizInstalled()) args.insert(args.begin(), "--svg");
  args.insert(args.begin(), "--dot");
  BatchOutcome outcome = RunBatchCaptured(args);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "Cannot create file \"" + input + ".dot\". Is a directory\n");
  EXPECT_EQ(KindOf(input + ".dot"), "other");  // the folder is not an export: it stays
  if (GraphvizInstalled()) {
    EXPECT_NE(ReadFile(input + ".svg").find("</svg>"), std::string::npos);
  }
  EXPECT_EQ(ReadFile(input + ".pla").substr(0, 5), ".i 2\n");
  EXPECT_NE(ReadFile(input + ".json").find("\"verdict\": \"success\""), std::string::npos);
}

// A file beside FILE of an option not given may be the user's own: no run touches it.
TEST(BatchExports, RunWithoutTheOptionLeavesTheFileAlone) {
  TempDir dir;
  const std::string input = dir.Write("net.txt", kErrors);
  for (const Export& ex : kExports) WriteFile(input + ex.suffix, "the user's own\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{input}, std::vector<std::string>{"--count", input}}) {
    RunBatchCaptured(args);
    for (const Export& ex : kExports) {
      EXPECT_EQ(ReadFile(input + ex.suffix), "the user's own\n") << ex.suffix;
    }
  }
  RunBatchCaptured({"--json", input});
  EXPECT_NE(ReadFile(input + ".json").find("description_errors"), std::string::npos);
  for (const char* suffix : {".dot", ".svg", ".pla"}) {
    EXPECT_EQ(ReadFile(input + suffix), "the user's own\n") << suffix;
  }
}

// A link at an export's name is replaced or removed itself; what it points to is untouched,
// and a dangling one does not create its target.
TEST(BatchExports, LinksAtTheExportsNames) {
  struct Case {
    const char* label;
    const char* link;  // relative to the folder
    std::string description;
    bool errors;  // the description has errors: only FILE.json is made
  };
  const Case cases[] = {
      {"a link to the description, the run succeeds", "net.txt", kSuccess, false},
      {"a link to the description, the description has errors", "net.txt", kErrors, true},
      {"a dangling link", "sub/made_through_the_link", kSuccess, false},
  };
  for (const Export& ex : kExports) {
    if (ex.suffix == std::string(".svg") && !GraphvizInstalled()) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(ex.option) + ": " + c.label);
      TempDir dir;
      ASSERT_EQ(::mkdir((dir.path() + "/sub").c_str(), 0755), 0);
      const std::string input = dir.Write("net.txt", c.description);
      const std::string path = input + ex.suffix;
      ASSERT_EQ(::symlink(c.link, path.c_str()), 0);
      RunBatchCaptured({ex.option, input});
      EXPECT_EQ(ReadFile(input), c.description);
      EXPECT_TRUE(FolderEntries(dir.path() + "/sub").empty());
      const bool made = !c.errors || ex.suffix == std::string(".json");
      EXPECT_EQ(KindOf(path), made ? "file" : "nothing");
      EXPECT_TRUE(Temporaries(dir.path()).empty());
    }
  }
}

// A FIFO at an export's name is no earlier export: it is neither opened (that would wait for
// a reader for ever; the alarm ends the child that would) nor replaced. The files are checked
// before anything is run: each refusal is told, exit status 2, and nothing is written, the
// report included.
TEST(BatchExports, FifoAtTheExportsNames) {
  TempDir dir;
  const std::string input = dir.Write("net.txt", kSuccess);
  std::vector<std::string> args = {input};
  for (const Export& ex : kExports) {
    if (ex.suffix == std::string(".svg") && !GraphvizInstalled()) continue;
    ASSERT_EQ(::mkfifo((input + ex.suffix).c_str(), 0666), 0);
    args.insert(args.begin(), ex.option);
  }
  testing::RunRestricted({}, [&] {
    ::alarm(30);
    const BatchOutcome outcome = RunBatchCaptured(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    for (const Export& ex : kExports) {
      if (ex.suffix == std::string(".svg") && !GraphvizInstalled()) continue;
      EXPECT_NE(
          outcome.err.find("\"" + input + ex.suffix +
                           "\". It is a device, a FIFO or a socket, not a file ramivo writes."),
          std::string::npos)
          << outcome.err;
    }
    ::alarm(0);
  });
  for (const Export& ex : kExports) {
    if (ex.suffix == std::string(".svg") && !GraphvizInstalled()) continue;
    EXPECT_EQ(KindOf(input + ex.suffix), "fifo") << ex.suffix;
  }
  EXPECT_EQ(KindOf(input + ".Out"), "nothing");
}

// Read-only exports of an earlier run, in a folder the user may write, are replaced; in a
// read-only folder nothing can be written or removed, and every failure is told. Permission
// bits do not stop root: the second runs are made by user 65534.
TEST(BatchExports, ReadOnlyExportsAndFolder) {
  TempDir dir;
  const std::string folder = dir.path() + "/shared";
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string input = folder + "/net.txt";
  WriteFile(input, kSuccess);
  ASSERT_EQ(::chmod(input.c_str(), 0666), 0);
  // In the order the exports are made, each with what shows the second run's diagram.
  struct Made {
    std::string suffix;
    std::string shows;
  };
  std::vector<Made> made = {{".dot", "[label=\"Q\\nq\"]"}};
  if (GraphvizInstalled()) made.push_back({".svg", ">q</text>"});
  made.push_back({".pla", ".ilb p q\n"});
  made.push_back({".json", "\"-p\""});
  std::vector<std::string> args = {"--dot", "--pla", "--json", input};
  if (GraphvizInstalled()) args.insert(args.begin(), "--svg");
  ASSERT_EQ(RunBatchCaptured(args).status, 0);
  for (const Made& m : made) ASSERT_EQ(::chmod((input + m.suffix).c_str(), 0444), 0);
  WriteFile(input, kOtherSuccess);

  {
    SCOPED_TRACE("a read-only folder");
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    std::string err = "Cannot rename file \"" + input + ".Out\". Permission denied\n";
    for (const Made& m : made) {
      err += "Cannot remove file \"" + input + m.suffix + "\". Permission denied\n";
    }
    testing::RunRestricted({.unprivileged = true}, [&] {
      if (::access(folder.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "an unprivileged user cannot reach the temporary folder " << folder << ": "
                     << std::strerror(errno);
      }
      BatchOutcome outcome = RunBatchCaptured(args);
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.err, err);
    });
    if (::testing::Test::IsSkipped()) return;
    for (const Made& m : made) EXPECT_EQ(KindOf(input + m.suffix), "file") << m.suffix;
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  }
  {
    SCOPED_TRACE("read-only exports");
    testing::RunRestricted({.unprivileged = true}, [&] {
      BatchOutcome outcome = RunBatchCaptured(args);
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.err, "");
    });
    for (const Made& m : made) {
      EXPECT_NE(ReadFile(input + m.suffix).find(m.shows), std::string::npos)
          << m.suffix << ": " << ReadFile(input + m.suffix);
    }
    EXPECT_TRUE(Temporaries(folder).empty());
  }
}

}  // namespace
}  // namespace ramivo
