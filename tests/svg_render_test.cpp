// RenderSvg: the picture replaces whatever has its name once Graphviz's dot has finished it;
// when dot cannot be run, fails, is stopped part way or is killed past its time, the old
// picture stays as it was and nothing else is left in the folder. The programs start with the
// signals a shell would give them.
#include "exports/svg_render.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/text_file.h"
#include "support/restricted_child.h"
#include "support/test_support.h"

namespace ramivo {
namespace {

using testing::FolderEntries;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* kDrawing = "digraph bdd {\n  a -> b;\n  b -> c [style=dashed];\n}\n";
const std::string kOldPicture = "<svg>the old picture</svg>\n";
constexpr std::chrono::seconds kTime(60);

bool GraphvizInstalled() {
  return std::system("command -v dot > /dev/null 2>&1") == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A name that begins with a hyphen, and a link to the description where the picture goes:
// the picture is made, the link replaced, the description untouched.
TEST(SvgRender, ReplacesWhatHasThePicturesName) {
  if (!GraphvizInstalled()) GTEST_SKIP() << "Graphviz's dot is not installed";
  TempDir dir;
  const std::string description = dir.Write("-net.txt", "A x NE ANO\n");
  const std::string picture = description + ".svg";
  ASSERT_EQ(::symlink("-net.txt", picture.c_str()), 0);
  RenderSvg(kDrawing, picture, kTime);
  EXPECT_TRUE(IsRegularFile(picture));
  const std::string svg = ReadFile(picture);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("<title>a&#45;&gt;b</title>"), std::string::npos) << svg;
  EXPECT_EQ(ReadFile(description), "A x NE ANO\n");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"-net.txt", "-net.txt.svg"}));
}

TEST(SvgRender, FailureLeavesTheOldPicture) {
  if (!GraphvizInstalled()) GTEST_SKIP() << "Graphviz's dot is not installed";
  struct Case {
    const char* label;
    const char* drawing;
    testing::Restriction restriction;
    std::string message;  // after `Cannot render file "PATH". `
  };
  const Case cases[] = {
      {"dot rejects the drawing",
       "digraph {\n  a -> \n",
       {},
       "Graphviz's dot failed with exit status 1."},
      // Past the limit, dot is ended by SIGXFSZ even though the caller ignores it.
      {"the picture exceeds the file size limit",
       kDrawing,
       {.file_size_limit = 300},
       "Graphviz's dot was ended by signal 25 (File size limit exceeded)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string picture = dir.Write("net.txt.svg", kOldPicture);
    testing::RunRestricted(c.restriction, [&] {
      try {
        RenderSvg(c.drawing, picture, kTime);
        ADD_FAILURE() << "no IoError";
      } catch (const IoError& error) {
        EXPECT_EQ(error.what(), "Cannot render file \"" + picture + "\". " + c.message);
      }
    });
    if (::testing::Test::IsSkipped()) return;
    EXPECT_EQ(ReadFile(picture), kOldPicture);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"net.txt.svg"});
  }
}

// A PATH without Graphviz, or with a stand-in for dot that stops part way but says it
// succeeded, as dot does when the last write of its buffer fails, or one that does not end in
// the time allowed and is killed.
TEST(SvgRender, DotMissingOrPictureCutShort) {
  struct Case {
    const char* label;
    const char* stand_in;  // the script put on the PATH as `dot`, or none
    std::string message;   // after `Cannot render file "PATH". `
    std::chrono::milliseconds time = kTime;
  };
  const Case cases[] = {
      {"no dot", nullptr, "Graphviz's dot cannot be run: No such file or directory"},
      {"a picture cut short", "#!/bin/sh\n/bin/cat > /dev/null\nprintf '<svg width=\"8pt\"><g>'\n",
       "Graphviz's dot wrote an incomplete picture."},
      {"no picture", "#!/bin/sh\n/bin/cat > /dev/null\n",
       "Graphviz's dot wrote an incomplete picture."},
      {"no end in the time allowed", "#!/bin/sh\nexec /bin/sleep 60\n",
       "Graphviz's dot was ended: it took longer than 0.3 s.", std::chrono::milliseconds(300)},
  };
  const char* path = std::getenv("PATH");
  const std::string saved = path != nullptr ? path : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string bin = dir.path() + "/bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    if (c.stand_in != nullptr) {
      WriteFile(bin + "/dot", c.stand_in);
      ASSERT_EQ(::chmod((bin + "/dot").c_str(), 0755), 0);
    }
    const std::string picture = dir.Write("net.txt.svg", kOldPicture);
    ::setenv("PATH", bin.c_str(), 1);
    std::string message;
    const auto start = std::chrono::steady_clock::now();
    try {
      RenderSvg(kDrawing, picture, c.time);
    } catch (const IoError& error) {
      message = error.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(message, "Cannot render file \"" + picture + "\". " + c.message);
    EXPECT_EQ(ReadFile(picture), kOldPicture);
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"bin", "net.txt.svg"}));
  }
}

// The program starts as a shell would start it: SIGTERM, SIGINT and SIGHUP not blocked (they
// wait, blocked, while it is being started and listed), SIGXFSZ back at its default action
// though the caller ignores it, and a signal ignored by the caller (nohup) still ignored.
TEST(SvgRender, ProgramStartsWithTheSignalsOfAShell) {
  TempDir dir;
  const std::string bin = dir.path() + "/bin";
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  // The system runs it as `/bin/cat /proc/self/status FILE` in the same process, which writes
  // the process's signal masks as they were at exec, and the script itself, a picture's end.
  WriteFile(bin + "/gnuplot", "#!/bin/cat /proc/self/status\n</svg>\n");
  ASSERT_EQ(::chmod((bin + "/gnuplot").c_str(), 0755), 0);
  const std::string picture = dir.path() + "/net.txt.svg";
  const char* path = std::getenv("PATH");
  const std::string saved = path != nullptr ? path : "";
  ::setenv("PATH", bin.c_str(), 1);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_xfsz {
  }, old_hup{};
  ::sigaction(SIGXFSZ, &ignore, &old_xfsz);
  ::sigaction(SIGHUP, &ignore, &old_hup);
  try {
    RenderPlotSvg("", picture, kTime);
  } catch (const IoError& error) {
    ADD_FAILURE() << error.what();
  }
  ::sigaction(SIGXFSZ, &old_xfsz, nullptr);
  ::sigaction(SIGHUP, &old_hup, nullptr);
  ::setenv("PATH", saved.c_str(), 1);
  unsigned long long blocked = ~0ULL, ignored = ~0ULL;
  std::istringstream lines(ReadFile(picture));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
    if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
  }
  auto bit = [](int signal) { return 1ULL << (signal - 1); };
  EXPECT_EQ(blocked & (bit(SIGTERM) | bit(SIGINT) | bit(SIGHUP)), 0u) << std::hex << blocked;
  EXPECT_EQ(ignored & bit(SIGXFSZ), 0u) << std::hex << ignored;
  EXPECT_NE(ignored & bit(SIGHUP), 0u) << std::hex << ignored;
}

// A curve of 30,000 points takes gnuplot longer than the time budget of one second (the
// curve itself takes a fraction of it): gnuplot is killed, and the picture fails as any other
// export does, with status 2 and nothing left half made.
TEST(SvgRender, CurveTakesLongerThanTheTimeBudget) {
  if (std::system("gnuplot --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "gnuplot (Debian package gnuplot-nox) is not installed";
  }
  TempDir dir;
  const std::string model = dir.Write(
      "s.xml", ReadFile(std::string(RAMIVO_SOURCE_DIR) + "/examples/safety_function.xml"));
  const auto start = std::chrono::steady_clock::now();
  const testing::BatchOutcome run =
      testing::RunBatchCaptured({"--time-budget", "1", "--time-step", "0.292", "--svg", model});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "Cannot render file \"" + model +
                         ".curve.svg\". gnuplot was ended: it took longer than 1 s.\n");
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"s.xml", "s.xml.curve.csv"}));
}

}  // namespace
}  // namespace ramivo
