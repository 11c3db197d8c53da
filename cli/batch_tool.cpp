#include "cli/batch_tool.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "exports/dot_export.h"
#include "exports/pla_export.h"
#include "exports/svg_render.h"
#include "run/run_driver.h"
#include "search/path_count.h"

namespace ramivo {

namespace {

// The command line, one row per option: CLI11 parses it, and --help is made from the rows.
struct Options {
  bool count = false;
  bool dot = false;
  bool svg = false;
  bool pla = false;
};

struct OptionRow {
  const char* name;
  bool Options::*flag;
  const char* help;  // lines of the --help text, each ended by a line feed
};

const OptionRow kOptionRows[] = {
    {"--count", &Options::count,
     "Before the paths are walked, print the exact numbers of paths from the start\n"
     "node that end in the sought kind of end, in the other kind, and in a dead end\n"
     "(\"NIC\", \"ENDBDD\"), as one line ahead of the run's message lines:\n"
     "  Paths: sought S, other O, dead D\n"
     "A diagram that cannot be counted gives instead one of\n"
     "  Paths: not counted, the description has errors\n"
     "  Paths: not counted, no start node\n"
     "  Paths: not counted, a cycle\n"},
    {"--dot", &Options::dot,
     "Write FILE.dot, the diagram as drawn, in Graphviz's DOT language: no-branch\n"
     "dashed, yes-branch solid, the ends as boxes (the sought one framed twice), an\n"
     "arrow into the start node, nodes that cannot be reached grey, nodes on no\n"
     "path to the sought end dotted. Only when the description was read without\n"
     "errors; otherwise nothing is written.\n"},
    {"--svg", &Options::svg,
     "As --dot, and render FILE.svg from it with Graphviz's dot, which must be\n"
     "installed.\n"},
    {"--pla", &Options::pla,
     "Write FILE.pla, the reduced products in PLA format (.i, .o 1, .ilb with the\n"
     "condition names, .ob with the sought end, .p, one cube per product, .e), for\n"
     "a minimiser to work on. Only for runs that end with the success message.\n"},
};

constexpr const char* kProgram = "ramivo-cli";

std::string Usage() {
  std::string usage = "Usage: ramivo-cli [--help] [--version]";
  for (const OptionRow& row : kOptionRows) usage += std::string(" [") + row.name + "]";
  usage +=
      " [--] FILE...\n"
      "\n"
      "Analyses each binary decision diagram description FILE in turn, as the window's\n"
      "\"Načíst nové zadání BDD\" does, and writes its report to FILE.Out (an existing report\n"
      "is kept as FILE.BAK). Every message box of a run is printed as one line.\n"
      "\n"
      "Options may be combined and apply to every FILE; none of them changes the report.\n";
  auto add = [&usage](std::string_view name, std::string_view help) {
    std::string_view indent = "  ";
    for (std::size_t from = 0; from < help.size();) {
      std::size_t to = help.find('\n', from) + 1;
      std::string head(name);
      head.resize(9, ' ');
      usage += indent;
      usage += head;
      usage += help.substr(from, to - from);
      name = "";
      from = to;
    }
  };
  for (const OptionRow& row : kOptionRows) add(row.name, row.help);
  add("--help", "Print this text.\n");
  add("--version", "Print the program's name and version.\n");
  usage +=
      "\n"
      "Exit status: 0 when every run succeeded, 1 when a description could not be analysed,\n"
      "2 on a file that could not be read or written (FILE.dot, FILE.svg and FILE.pla\n"
      "included), or on bad arguments.\n";
  return usage;
}

enum ExitStatus { kAllSucceeded = 0, kDescriptionFailed = 1, kEnvironmentFailed = 2 };

// The --count line of a run whose search has gone as far as it could.
std::string CountLine(const AnalysisState& state) {
  if (!state.MayCompute) return "Paths: not counted, the description has errors";
  if (state.StartNode == 0) return "Paths: not counted, no start node";
  std::optional<PathCounts> counts = CountPaths(state);
  if (!counts) return "Paths: not counted, a cycle";
  return "Paths: sought " + counts->sought.ToDecimal() + ", other " + counts->other.ToDecimal() +
         ", dead " + counts->dead.ToDecimal();
}

// Stands in for the window: the file comes from the command line, boxes become lines.
class BatchPlatform : public Platform {
 public:
  BatchPlatform(std::string file, const AnalysisState& state, bool count, std::ostream& out)
      : file_(std::move(file)), state_(state), count_pending_(count), out_(out) {}

  std::optional<std::string> PickInputFile() override { return file_; }
  void SetCaption(const std::string&) override {}
  // The count comes before the walk, which may be long; a run that never reaches the walk
  // prints it ahead of its first message, when its search is over.
  void BeforeEnumeration(const AnalysisState& state) override { PrintPendingCount(state); }
  void ShowMessage(const std::string& text, MessageKind kind) override {
    PrintPendingCount(state_);
    if (kind == MessageKind::kWarning) {
      std::string line = text;
      std::size_t split = line.find("\r\n");
      if (split != std::string::npos) line.replace(split, 2, " ");
      out_ << "Warning: " << line << '\n';
    } else {
      out_ << text << '\n';
    }
  }

 private:
  void PrintPendingCount(const AnalysisState& state) {
    if (!count_pending_) return;
    count_pending_ = false;
    out_ << CountLine(state) << '\n';
    out_.flush();
  }

  std::string file_;
  const AnalysisState& state_;
  bool count_pending_;
  std::ostream& out_;
};

void WriteExports(const AnalysisState& state, const RunOutcome& outcome, const std::string& file,
                  const Options& options) {
  if ((options.dot || options.svg) && outcome.Searched()) {
    WriteDiagramDot(state, file + ".dot");
    if (options.svg) RenderSvg(file + ".dot", file + ".svg");
  }
  if (options.pla && outcome.verdict == Verdict::kSuccess) WriteProductsPla(state, file + ".pla");
}

}  // namespace

int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  std::vector<std::string> files;
  bool help = false;
  bool version = false;
  CLI::App app(kProgram, kProgram);
  app.set_help_flag();
  app.allow_extras();
  app.add_flag("--help", help);
  app.add_flag("--version", version);
  for (const OptionRow& row : kOptionRows) app.add_flag(row.name, options.*row.flag);
  app.add_option("FILE", files);
  try {
    // CLI11 takes the arguments last to first.
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError& error) {
    err << kProgram << ": " << error.what() << "\n"
        << "Try 'ramivo-cli --help' for more information.\n";
    return kEnvironmentFailed;
  }
  for (const std::string& extra : app.remaining()) {
    if (extra.size() > 1 && extra[0] == '-' && extra != "--") {
      err << kProgram << ": unrecognized option '" << extra << "'\n"
          << "Try 'ramivo-cli --help' for more information.\n";
      return kEnvironmentFailed;
    }
  }
  if (help) {
    out << Usage();
    return kAllSucceeded;
  }
  if (version) {
    out << kProgram << " " << RAMIVO_VERSION << "\n";
    return kAllSucceeded;
  }
  if (files.empty()) {
    err << Usage();
    return kEnvironmentFailed;
  }

  auto state = std::make_unique<AnalysisState>();
  int status = kAllSucceeded;
  for (const std::string& file : files) {
    if (file.empty()) {
      err << "ramivo-cli: empty file name\n";
      status = kEnvironmentFailed;
      continue;
    }
    BatchPlatform platform(file, *state, options.count, out);
    try {
      const RunOutcome outcome = RunAnalysis(*state, platform);
      if (outcome.verdict != Verdict::kSuccess) status = std::max<int>(status, kDescriptionFailed);
      WriteExports(*state, outcome, file, options);
    } catch (const IoError& error) {
      out.flush();
      err << error.what() << '\n';
      status = kEnvironmentFailed;
    }
    out.flush();
  }
  return status;
}

}  // namespace ramivo
