// RenderSvg: the picture replaces whatever has its name once Graphviz's dot has finished it;
// when dot cannot be run, fails, or is stopped part way, the old picture stays as it was and
// nothing else is left in the folder.
#include "exports/svg_render.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
  RenderSvg(kDrawing, picture);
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
        RenderSvg(c.drawing, picture);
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
// succeeded, as dot does when the last write of its buffer fails.
TEST(SvgRender, DotMissingOrPictureCutShort) {
  struct Case {
    const char* label;
    const char* stand_in;  // the script put on the PATH as `dot`, or none
    std::string message;   // after `Cannot render file "PATH". `
  };
  const Case cases[] = {
      {"no dot", nullptr, "Graphviz's dot cannot be run: No such file or directory"},
      {"a picture cut short", "#!/bin/sh\n/bin/cat > /dev/null\nprintf '<svg width=\"8pt\"><g>'\n",
       "Graphviz's dot wrote an incomplete picture."},
      {"no picture", "#!/bin/sh\n/bin/cat > /dev/null\n",
       "Graphviz's dot wrote an incomplete picture."},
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
    try {
      RenderSvg(kDrawing, picture);
    } catch (const IoError& error) {
      message = error.what();
    }
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(message, "Cannot render file \"" + picture + "\". " + c.message);
    EXPECT_EQ(ReadFile(picture), kOldPicture);
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"bin", "net.txt.svg"}));
  }
}

}  // namespace
}  // namespace ramivo
