#include "cli/batch_tool.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>

#include "exports/dot_export.h"
#include "exports/json_export.h"
#include "exports/mef_export.h"
#include "exports/pla_export.h"
#include "exports/svg_render.h"
#include "quant/function_analysis.h"
#include "quant/probability_file.h"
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
  bool json = false;
  bool mef = false;
  std::string prob;         // the probability file
  bool prob_given = false;  // --prob was given (an empty PFILE is one that cannot be read)
};

struct OptionRow {
  const char* name;
  bool Options::*flag;          // a flag, or
  std::string Options::*value;  // an option with a value, shown as `value_name`
  const char* value_name;
  const char* help;  // lines of the --help text, each ended by a line feed
};

const OptionRow kOptionRows[] = {
    {"--count", &Options::count, nullptr, nullptr,
     "Before the paths are walked, print the exact numbers of paths from the start\n"
     "node that end in the sought kind of end, in the other kind, and in a dead end\n"
     "(\"NIC\", \"ENDBDD\"), as one line ahead of the run's message lines:\n"
     "  Paths: sought S, other O, dead D\n"
     "A diagram that cannot be counted gives instead one of\n"
     "  Paths: not counted, the description has errors\n"
     "  Paths: not counted, no start node\n"
     "  Paths: not counted, a cycle\n"},
    {"--dot", &Options::dot, nullptr, nullptr,
     "Write FILE.dot, the diagram as drawn, in Graphviz's DOT language: no-branch\n"
     "dashed, yes-branch solid, the ends as boxes (the sought one framed twice), an\n"
     "arrow into the start node, nodes that cannot be reached grey, nodes on no\n"
     "path to the sought end dotted. Only when the description was read without\n"
     "errors; otherwise nothing is written. With --prob, every node the start node\n"
     "reaches shows its probability of ending in the sought end (\"P = \", six\n"
     "significant digits).\n"},
    {"--svg", &Options::svg, nullptr, nullptr,
     "As --dot, and render FILE.svg from it with Graphviz's dot, which must be\n"
     "installed.\n"},
    {"--pla", &Options::pla, nullptr, nullptr,
     "Write FILE.pla, the reduced products in PLA format (.i, .o 1, .ilb with the\n"
     "condition names, .ob with the sought end, .p, one cube per product, .e), for\n"
     "a minimiser to work on. Only for runs that end with the success message.\n"},
    {"--prob", nullptr, &Options::prob, "PFILE",
     "Read the probability of each condition from PFILE, one \"NAME VALUE\" per line\n"
     "(blanks or tabs between; NAME as in descriptions, without regard to case;\n"
     "VALUE a decimal number from 0 to 1 such as 0.001, 1e-3 or 1; \"#\" starts a\n"
     "comment). PFILE is read once, before any FILE; a line that is wrong is\n"
     "printed as PFILE:LINE: and what is wrong, and no FILE is analysed. For each\n"
     "FILE whose diagram has a start node and no cycle, print the exact\n"
     "probabilities of its three kinds of end, after the --count line and ahead of\n"
     "the run's message lines, each number in the shortest form that reads back\n"
     "as the same double:\n"
     "  Probability: sought S, other O, dead D\n"
     "A condition of the diagram without a value in PFILE is named on standard\n"
     "error, and that FILE gets no probabilities.\n"},
    {"--json", &Options::json, nullptr, nullptr,
     "Write FILE.json (UTF-8) when the description was read without errors: input,\n"
     "sought end, verdict, path counts, the reduced products of a successful run,\n"
     "coherence and the polarity of each condition, minimal cut sets and prime\n"
     "implicants (at most 100000 each, each within 10 s; otherwise null and a\n"
     "note), and with --prob the probabilities and each condition's importance\n"
     "(Birnbaum, criticality, Fussell-Vesely, RAW, RRW, DIF). The layout is\n"
     "docs/ramivo-json.schema.json.\n"},
    {"--mef", &Options::mef, nullptr, nullptr,
     "Write FILE.xml, the diagram as a fault tree in the Open-PSA Model Exchange\n"
     "Format (MEF), when the description was read without errors and its diagram\n"
     "has a start node and no cycle: its top gate is true exactly when the diagram\n"
     "reaches the sought end, one gate \"n_NODE\" per node the start node reaches,\n"
     "one basic event per condition, with its probability from PFILE under --prob.\n"},
};

constexpr const char* kProgram = "ramivo-cli";

std::string Usage() {
  std::string usage = "Usage: ramivo-cli [--help] [--version]";
  for (const OptionRow& row : kOptionRows) {
    usage += std::string(" [") + row.name;
    if (row.value_name != nullptr) usage += std::string(" ") + row.value_name;
    usage += "]";
  }
  usage +=
      " [--] FILE...\n"
      "\n"
      "Analyses each binary decision diagram description FILE in turn, as the window's\n"
      "\"Načíst nové zadání BDD\" does, and writes its report to FILE.Out (an existing report\n"
      "is kept as FILE.BAK). Every message box of a run is printed as one line.\n"
      "\n"
      "Options may be combined and apply to every FILE; none of them changes the report.\n";
  auto add = [&usage](std::string name, std::string_view help) {
    std::string_view indent = "  ";
    if (name.size() >= 9) {  // too long for the column: a line of its own
      usage += std::string(indent) + name + "\n";
      name.clear();
    }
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
  for (const OptionRow& row : kOptionRows) {
    add(std::string(row.name) +
            (row.value_name != nullptr ? std::string(" ") + row.value_name : ""),
        row.help);
  }
  add("--help", "Print this text.\n");
  add("--version", "Print the program's name and version.\n");
  usage +=
      "\n"
      "Exit status: 0 when every run succeeded, 1 when a description could not be analysed,\n"
      "2 on a file that could not be read or written (PFILE, FILE.dot, FILE.svg, FILE.pla\n"
      "and FILE.json included), a wrong PFILE, a condition without a probability, or on\n"
      "bad arguments.\n";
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

// The shortest text that reads back as the same double.
std::string Shortest(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The quantitative analysis of one FILE, made once its search is over and used for the
// Probability line, FILE.json and the labels of FILE.dot.
struct FileQuantities {
  std::optional<FunctionAnalysis> analysis;
  std::string probability_note;  // why there are no probabilities though PFILE was given
  bool failed = false;           // a condition without a value, or a limit of the analysis
};

FileQuantities Analyse(const AnalysisState& state, const Options& options,
                       const ProbabilityFile* probabilities, const std::string& file,
                       std::ostream& out, std::ostream& err) {
  FileQuantities quantities;
  const bool dot = options.dot || options.svg;
  if (!state.MayCompute || (probabilities == nullptr && !options.json)) return quantities;
  FunctionRequest request;
  request.importance = options.json;
  request.node_probabilities = dot;
  request.polarity = options.json;
  request.minimal_cut_sets = options.json;
  request.prime_implicants = options.json;
  std::vector<double> by_code;
  if (probabilities != nullptr) {
    by_code = ProbabilitiesByCondition(state, *probabilities);
    std::string missing;
    for (int code : DiagramConditions(state)) {
      if (!std::isnan(by_code[code])) continue;
      missing += missing.empty() ? "" : ", ";
      missing += TrimmedName(state.ConditionDisplayNames[code]);
    }
    if (missing.empty()) {
      request.probabilities = &by_code;
    } else {
      quantities.probability_note = "no probability for " + missing;
      err << kProgram << ": " << file << ": " << quantities.probability_note << '\n';
      quantities.failed = true;
    }
  }
  if (request.probabilities == nullptr && !options.json) return quantities;
  quantities.analysis = AnalyseFunction(state, request);
  if (request.probabilities != nullptr && quantities.analysis) {
    if (const std::optional<EndProbabilities>& p = quantities.analysis->probability) {
      out << "Probability: sought " << Shortest(p->sought) << ", other " << Shortest(p->other)
          << ", dead " << Shortest(p->dead) << '\n';
    } else {
      err << kProgram << ": " << file
          << ": no probabilities: " << quantities.analysis->probability_note << '\n';
      quantities.failed = true;
    }
  }
  return quantities;
}

// Stands in for the window: the file comes from the command line, boxes become lines. The
// lines that come ahead of the run's message lines (--count, then --prob) are printed before
// the paths are walked or, for a run that never walks them, ahead of its first message.
class BatchPlatform : public Platform {
 public:
  BatchPlatform(std::string file, const AnalysisState& state, const Options& options,
                const ProbabilityFile* probabilities, std::ostream& out, std::ostream& err)
      : file_(std::move(file)),
        state_(state),
        options_(options),
        probabilities_(probabilities),
        out_(out),
        err_(err) {}

  std::optional<std::string> PickInputFile() override { return file_; }
  void SetCaption(const std::string&) override {}
  void BeforeEnumeration(const AnalysisState& state) override { PrintAhead(state); }
  void ShowMessage(const std::string& text, MessageKind kind) override {
    PrintAhead(state_);
    if (kind == MessageKind::kWarning) {
      std::string line = text;
      std::size_t split = line.find("\r\n");
      if (split != std::string::npos) line.replace(split, 2, " ");
      out_ << "Warning: " << line << '\n';
    } else {
      out_ << text << '\n';
    }
  }

  const FileQuantities& quantities() const { return quantities_; }

 private:
  void PrintAhead(const AnalysisState& state) {
    if (ahead_printed_) return;
    ahead_printed_ = true;
    if (options_.count) out_ << CountLine(state) << '\n';
    quantities_ = Analyse(state, options_, probabilities_, file_, out_, err_);
    out_.flush();
  }

  std::string file_;
  const AnalysisState& state_;
  const Options& options_;
  const ProbabilityFile* probabilities_;
  std::ostream& out_;
  std::ostream& err_;
  bool ahead_printed_ = false;
  FileQuantities quantities_;
};

void WriteExports(const AnalysisState& state, const RunOutcome& outcome, const std::string& file,
                  const Options& options, const FileQuantities& quantities,
                  const ProbabilityFile* probabilities) {
  const FunctionAnalysis* analysis = quantities.analysis ? &*quantities.analysis : nullptr;
  if ((options.dot || options.svg) && outcome.Searched()) {
    const bool labels = options.prob_given && analysis != nullptr && analysis->probability;
    WriteDiagramDot(state, file + ".dot", labels ? &analysis->node_probability : nullptr);
    if (options.svg) RenderSvg(file + ".dot", file + ".svg");
  }
  if (options.pla && outcome.verdict == Verdict::kSuccess) WriteProductsPla(state, file + ".pla");
  if (options.json && outcome.Searched()) {
    JsonQuantities json{analysis, options.prob_given, quantities.probability_note};
    WriteRunJson(state, outcome, json, file + ".json");
  }
  if (options.mef && outcome.Searched()) {
    std::vector<double> by_code;
    if (probabilities != nullptr) by_code = ProbabilitiesByCondition(state, *probabilities);
    WriteDiagramMef(state, file + ".xml", probabilities != nullptr ? &by_code : nullptr);
  }
}

// Reads PFILE; prints what is wrong with it and gives nothing when it cannot be used.
std::optional<ProbabilityFile> ReadProbabilities(const std::string& path, std::ostream& err) {
  try {
    ProbabilityFile file = ReadProbabilityFile(path);
    for (const ProbabilityFinding& finding : file.findings) {
      err << path << ":" << finding.line << ": " << finding.what << '\n';
    }
    if (!file.findings.empty()) return std::nullopt;
    return file;
  } catch (const IoError& error) {
    err << error.what() << '\n';
    return std::nullopt;
  }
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
  for (const OptionRow& row : kOptionRows) {
    if (row.flag != nullptr) {
      app.add_flag(row.name, options.*row.flag);
    } else {
      app.add_option(row.name, options.*row.value);
    }
  }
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
  std::optional<ProbabilityFile> probabilities;
  options.prob_given = app.count("--prob") > 0;
  if (options.prob_given) {
    probabilities = ReadProbabilities(options.prob, err);
    if (!probabilities) return kEnvironmentFailed;
  }

  auto state = std::make_unique<AnalysisState>();
  int status = kAllSucceeded;
  for (const std::string& file : files) {
    if (file.empty()) {
      err << "ramivo-cli: empty file name\n";
      status = kEnvironmentFailed;
      continue;
    }
    BatchPlatform platform(file, *state, options, probabilities ? &*probabilities : nullptr, out,
                           err);
    try {
      const RunOutcome outcome = RunAnalysis(*state, platform);
      if (outcome.verdict != Verdict::kSuccess) status = std::max<int>(status, kDescriptionFailed);
      if (platform.quantities().failed) status = kEnvironmentFailed;
      WriteExports(*state, outcome, file, options, platform.quantities(),
                   probabilities ? &*probabilities : nullptr);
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
