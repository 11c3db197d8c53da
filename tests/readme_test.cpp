// README.md against the programs: every command it shows runs as written, from a scratch
// copy of the examples, and prints what README shows; every option of ramivo-cli's --help
// has its own entry there and is in README's synopsis and text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli/batch_tool.h"
#include "support/test_support.h"

namespace ramivo {
namespace {

using testing::ReadFile;
using testing::RunBatchCaptured;
using testing::TempDir;

const std::string kReadme = ReadFile(std::string(RAMIVO_SOURCE_DIR) + "/README.md");

struct ShownCommand {
  int line;             // in README, from 1
  std::string command;  // after "$ "
  std::string output;   // the lines shown after it, each ended by a line feed
};

// The commands of README's indented blocks ("    $ COMMAND", then its output).
std::vector<ShownCommand> ShownCommands() {
  std::vector<ShownCommand> commands;
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < kReadme.size();) {
    const std::size_t end = kReadme.find('\n', from);
    lines.push_back(kReadme.substr(from, end - from));
    from = end == std::string::npos ? kReadme.size() : end + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("    $ ", 0) != 0) continue;
    ShownCommand shown{static_cast<int>(i + 1), lines[i].substr(6), ""};
    for (std::size_t j = i + 1;
         j < lines.size() && lines[j].rfind("    ", 0) == 0 && lines[j].rfind("    $ ", 0) != 0;
         ++j) {
      shown.output += lines[j].substr(4) + "\n";
    }
    commands.push_back(std::move(shown));
  }
  return commands;
}

std::string RunShell(const std::string& command, const std::string& folder) {
  const std::string line = "cd '" + folder + "' && " + command + " 2>/dev/null";
  std::string output;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return "(could not run)";
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

// Each command in the order README shows them (later ones read what earlier ones wrote), in a
// folder that holds a copy of examples/ and build/ramivo-cli; those that need SCRAM's package
// (its program or its example models) only where it is installed.
TEST(Readme, EveryCommandPrintsWhatReadmeShows) {
  TempDir dir;
  std::filesystem::copy(std::string(RAMIVO_SOURCE_DIR) + "/examples", dir.path() + "/examples");
  std::filesystem::create_directory(dir.path() + "/build");
  std::filesystem::create_symlink(RAMIVO_CLI, dir.path() + "/build/ramivo-cli");
  const bool scram = std::filesystem::exists("/usr/share/scram/input");
  const std::vector<ShownCommand> commands = ShownCommands();
  ASSERT_GT(commands.size(), 10u);
  for (const ShownCommand& shown : commands) {
    SCOPED_TRACE("README.md:" + std::to_string(shown.line) + ": " + shown.command);
    const bool needs_scram = shown.command.find("scram") != std::string::npos;
    if (needs_scram && !scram) continue;
    EXPECT_EQ(RunShell(shown.command, dir.path()), shown.output);
  }
}

// Every option in --help's synopsis has its own entry in --help, is in README's synopsis of
// ramivo-cli, and is described in README's text.
TEST(Readme, EveryOptionIsDocumentedInHelpAndReadme) {
  const testing::BatchOutcome help = RunBatchCaptured({"--help"});
  ASSERT_EQ(help.status, 0);
  const std::string synopsis = help.out.substr(0, help.out.find("\n\n"));
  const std::size_t readme_synopsis_at = kReadme.find("    build/ramivo-cli [--help]");
  ASSERT_NE(readme_synopsis_at, std::string::npos);
  const std::string readme_synopsis = kReadme.substr(
      readme_synopsis_at, kReadme.find("\n\n", readme_synopsis_at) - readme_synopsis_at);
  const std::string readme_text = kReadme.substr(readme_synopsis_at + readme_synopsis.size());
  const std::regex option(R"(\[(--[a-z-]+)( [A-Z]+)?\])");
  int options = 0;
  for (std::sregex_iterator it(synopsis.begin(), synopsis.end(), option), end; it != end; ++it) {
    const std::string name = (*it)[1];
    const std::string with_value = name + (*it)[2].str();
    SCOPED_TRACE(with_value);
    ++options;
    EXPECT_TRUE(help.out.find("\n  " + with_value + " ") != std::string::npos ||
                help.out.find("\n  " + with_value + "\n") != std::string::npos)
        << "no entry of its own in --help";
    EXPECT_NE(readme_synopsis.find("[" + with_value + "]"), std::string::npos)
        << "not in README's synopsis";
    EXPECT_NE(readme_text.find("`" + name), std::string::npos) << "not described in README";
  }
  EXPECT_GT(options, 20);
}

}  // namespace
}  // namespace ramivo
