#include "cli/batch_tool.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "core/file_replacement.h"
#include "exports/curve_export.h"
#include "exports/description_export.h"
#include "exports/dot_export.h"
#include "exports/json_export.h"
#include "exports/mef_export.h"
#include "exports/pla_export.h"
#include "exports/svg_render.h"
#include "exports/uncertainty_plot.h"
#include "model/expression_value.h"
#include "model/mef_reader.h"
#include "quant/diagram_function.h"
#include "quant/fault_tree_function.h"
#include "quant/function_analysis.h"
#include "quant/model_comparison.h"
#include "quant/probability_curve.h"
#include "quant/probability_file.h"
#include "quant/safety_integrity.h"
#include "quant/uncertainty_analysis.h"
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
  std::string time_budget;  // seconds, as given
  std::chrono::steady_clock::duration time = QuantLimits().time;  // read from time_budget
  // --limit-order, --cut-off and --max-sets as given, and the limits of the lists read from
  // them.
  std::string limit_order;
  std::string cut_off;
  std::string max_sets;
  QuantLimits lists;
  // --max-report-size as given; read by ParseSize.
  std::string max_report_size;
  std::string top;                            // --top: the gate of an MEF model to analyse
  std::string mission_time_text;              // --mission-time as given
  double mission_time = kDefaultMissionTime;  // hours, read from mission_time_text
  std::string time_step_text;                 // --time-step as given
  double time_step = 0;                       // hours, read from time_step_text; 0: none
  std::string equivalent;   // --equivalent: the MEF model to compare each FILE with
  std::string description;  // --description: where a model's BDD goes as a description
  // --uncertainty, --seed and --num-bins as given, and the request read from them; 0 trials:
  // no uncertainty analysis.
  std::string trials_text;
  std::string seed_text;
  std::string bins_text;
  UncertaintyRequest uncertainty{0};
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
     "errors; otherwise an older FILE.dot is removed. With --prob, every node the\n"
     "start node reaches shows its probability of ending in the sought end\n"
     "(\"P = \", six significant digits).\n"},
    {"--svg", &Options::svg, nullptr, nullptr,
     "As --dot, and render FILE.svg from the drawing with Graphviz's dot, which\n"
     "must be installed.\n"},
    {"--pla", &Options::pla, nullptr, nullptr,
     "Write FILE.pla, the reduced products in PLA format (.i, .o 1, .ilb with the\n"
     "condition names, .ob with the sought end, .p, one cube per product, .e), for\n"
     "a minimiser to work on. Only for runs that end with the success message;\n"
     "otherwise an older FILE.pla is removed.\n"},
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
     "error, and that FILE gets no probabilities. PFILE may instead be an MEF\n"
     "document (it begins with \"<?xml\" or \"<opsa-mef\") of model data: each\n"
     "basic event whose name a description can hold gives the condition of that\n"
     "name its value at the mission time (--mission-time), expressions and\n"
     "parameters included; a fault of it is printed as PFILE:LINE: and what is\n"
     "wrong.\n"},
    {"--json", &Options::json, nullptr, nullptr,
     "Write FILE.json (UTF-8): input, sought end, verdict, path counts, the reduced\n"
     "products of a successful run, coherence and the polarity of each condition,\n"
     "minimal cut sets and prime implicants with their exact numbers (each list by\n"
     "descending probability where every condition has one, otherwise by size; cut\n"
     "by --cut-off, --max-sets or the time budget with a note that says how many\n"
     "sets were left out), and with --prob the probabilities and each condition's\n"
     "importance (Birnbaum, criticality, Fussell-Vesely, RAW, RRW, DIF). A\n"
     "description with errors gives the verdict description_errors and null for\n"
     "everything else. The layout is docs/ramivo-json.schema.json.\n"},
    {"--time-budget", nullptr, &Options::time_budget, "SECONDS",
     "The time each answer of --prob and --json may take (probabilities, polarity,\n"
     "importance, each list), 10 s unless given. An answer that runs out of it is\n"
     "left out with a note that says so; probabilities left out at a limit are\n"
     "named on standard error. Each picture of --svg may take as long: dot or\n"
     "gnuplot still drawing then is killed, and the picture fails.\n"},
    {"--limit-order", nullptr, &Options::limit_order, "K",
     "Seek, count and list only the minimal cut sets and prime implicants of at\n"
     "most K literals (K from 1 on); Fussell-Vesely is then the share of those sets.\n"},
    {"--cut-off", nullptr, &Options::cut_off, "P",
     "List only the minimal cut sets and prime implicants whose probability (the\n"
     "product of their literals') is at least P, from 0 to 1; where a condition has\n"
     "no probability the lists are not cut. Their counts still count every set.\n"},
    {"--max-sets", nullptr, &Options::max_sets, "N",
     "List at most N minimal cut sets and N prime implicants, the first N in the\n"
     "lists' order (100000 unless given). Their counts still count every set.\n"},
    {"--top", nullptr, &Options::top, "NAME",
     "The gate to analyse when the FILEs hold an MEF model (Open-PSA Model\n"
     "Exchange Format: a file that begins with \"<?xml\" or \"<opsa-mef\"). All MEF\n"
     "files among the FILEs form one model, analysed once, its outputs named after\n"
     "the first of them (FIRST.json). Without --top the model's top gate is the one\n"
     "gate no other gate uses; with several such gates --top is needed, and they\n"
     "are listed. --prob and --json give for the gate's function what they give\n"
     "for a description; PFILE supplies or overrides the basic events' values.\n"},
    {"--mission-time", nullptr, &Options::mission_time_text, "HOURS",
     "The mission time of an MEF model in hours, a number above 0; 8760 (a year)\n"
     "unless given. The basic events' probabilities are the values of their\n"
     "expressions at that time (system-mission-time, exponential, GLM, Weibull,\n"
     "periodic-test; a deviate stands for its mean). A value outside [0, 1] there\n"
     "is printed as FILE:LINE: and what is wrong, with exit status 2.\n"},
    {"--time-step", nullptr, &Options::time_step_text, "HOURS",
     "For an MEF model: the top gate's exact probability at 0, HOURS, 2 HOURS, ...\n"
     "and at the mission time T itself (each on the same BDD, with the basic events'\n"
     "expressions evaluated at that time), at most 1000000 points; HOURS a number\n"
     "above 0 (a step beyond T gives the points 0 and T). For a description whose\n"
     "PFILE is MEF model data the same for its sought end, each condition's value\n"
     "that of the basic event of its name, its files named after FILE. Writes\n"
     "FIRST.curve.csv (\"time,probability\", one row per point, numbers in the\n"
     "shortest exact form), with --svg also FIRST.curve.svg drawn by gnuplot, which\n"
     "must be installed, and with --json \"probability_over_time\" and \"sil\" in\n"
     "FIRST.json. Prints\n"
     "  SIL: PFD-avg X (BAND, low demand), PFH-avg Y (BAND, high demand)\n"
     "after the Probability line: PFD-avg the trapezoid average of P over [0, T],\n"
     "PFH-avg that of P(t)/t (0 at t = 0), per hour; BAND the level of IEC 61508 each\n"
     "falls in (SIL 4 to SIL 1, or none). A value outside [0, 1] at some time is\n"
     "printed as FILE:LINE: with that time, exit status 2, and no file is written.\n"
     "A description without an MEF PFILE has no time: for it the option is ignored\n"
     "with a note.\n"},
    {"--equivalent", nullptr, &Options::equivalent, "MODEL",
     "Compare the function of each description FILE (reaching its sought end)\n"
     "with the top gate of the MEF model MODEL (--top picks another gate),\n"
     "matching conditions and basic events by name without regard to case; names\n"
     "on one side only are allowed and listed. Prints \"Equivalent: yes\", or\n"
     "\"Equivalent: no\" and one assignment where they differ:\n"
     "  Counterexample: NAME=0|1 ... (every name of either side, sorted)\n"
     "  Path: NODE COND=0|1 ... END (the way the diagram goes)\n"
     "  Description: true|false, model: true|false\n"
     "Exit status 0 when every FILE is equivalent, 1 when one is not, 2 on an error.\n"
     "The comparison is exact (BDDs). FILE's report is written as usual.\n"},
    {"--description", nullptr, &Options::description, "OUT",
     "With an MEF model among the FILEs: write the top gate's reduced ordered BDD\n"
     "as a description to OUT (one node per line, the ends ANO and NE, the end line\n"
     "\"ENDBDD ANO <start>\"), the basic events' values to OUT.prob (NAME VALUE), and\n"
     "each name a description cannot hold (more than eight letters and digits, a\n"
     "reserved word, equal to another without regard to case) with the short name\n"
     "that replaces it to OUT.names (NEW ORIGINAL). A BDD beyond the description's\n"
     "limits is refused with its size.\n"},
    {"--uncertainty", nullptr, &Options::trials_text, "N",
     "For an MEF model: N Monte Carlo trials (1 to 10000000) of the top gate's\n"
     "probability at the mission time; for a description whose PFILE is MEF model\n"
     "data the same for its sought end, each condition's value that of the basic\n"
     "event of its name. In each trial every deviate of the model (uniform, normal,\n"
     "lognormal, gamma, beta, histogram) is drawn once, a parameter's for all the\n"
     "events that use it, and the probability computed exactly on the BDD. Prints\n"
     "  Uncertainty: mean X, sd Y, 5% A, median B, 95% C, error factor E (N trials, seed S)\n"
     "after the Probability line (E is none when the median is 0); with --json\n"
     "\"uncertainty\" in FIRST.json (also the mean's 95% confidence interval and a\n"
     "histogram), with --svg FIRST.uncertainty.svg drawn by gnuplot. The trials run\n"
     "on every core; the figures depend on N and the seed only. A basic event drawn\n"
     "outside [0, 1] is printed as FILE:LINE: with the trial, exit status 2, and no\n"
     "file is written. A description without an MEF PFILE has no deviates: for it the\n"
     "option is ignored with a note.\n"},
    {"--seed", nullptr, &Options::seed_text, "S",
     "The seed of --uncertainty's draws, a whole number from 0 to 2^64 - 1; 1 unless\n"
     "given.\n"},
    {"--num-bins", nullptr, &Options::bins_text, "B",
     "The number of bins of --uncertainty's histogram, 1 to 1000; 20 unless given.\n"},
    {"--max-report-size", nullptr, &Options::max_report_size, "BYTES",
     "The most bytes FILE.Out may hold by the end of its list of paths: a decimal\n"
     "number, optionally followed by K, M or G (1024, 1024^2, 1024^3); 1G unless\n"
     "given. A run whose paths would take the report past BYTES, or past the free\n"
     "space of its file system, does not list them: the report ends after the\n"
     "nodes used with the line \"chyba: vypis tras by byl prilis dlouhy\", and the\n"
     "run gives the warning \"Příliš dlouhý výpis tras.\" (exit status 1). A run\n"
     "that fills the product store first is not affected. The lists of products\n"
     "after the paths are not counted; the product store bounds them.\n"},
    {"--mef", &Options::mef, nullptr, nullptr,
     "Write FILE.xml, the diagram as a fault tree in the Open-PSA Model Exchange\n"
     "Format (MEF), when the description was read without errors and its diagram\n"
     "has a start node and no cycle: its top gate is true exactly when the diagram\n"
     "reaches the sought end, one gate \"n_NODE\" per node the start node reaches,\n"
     "one basic event per condition, with its probability from PFILE under --prob.\n"},
};

// BYTES of --max-report-size: digits and an optional K, M or G (powers of 1024), within
// 64 bits.
std::optional<std::uint64_t> ParseSize(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  std::string_view suffix(end, text.data() + text.size() - end);
  int shift = 0;
  if (suffix == "K" || suffix == "k") shift = 10;
  if (suffix == "M" || suffix == "m") shift = 20;
  if (suffix == "G" || suffix == "g") shift = 30;
  if (!suffix.empty() && shift == 0) return std::nullopt;
  if (value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
  return value << shift;
}

constexpr const char* kProgram = "ramivo-cli";

// A whole decimal number from `least` to `most`, all of `text`.
template <typename Number>
std::optional<Number> ParseWhole(const std::string& text, Number least, Number most) {
  Number value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < least || value > most) {
    return std::nullopt;
  }
  return value;
}

// A number of hours above 0 for `option` from its `text`; false, with the message, when it
// is not one.
bool ReadHours(const char* option, const std::string& text, double& hours, std::ostream& err) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hours);
  if (error != std::errc() || end != text.data() + text.size() || !(hours > 0) ||
      !std::isfinite(hours)) {
    err << kProgram << ": " << option << ": not a number of hours above 0: " << text << "\n";
    return false;
  }
  return true;
}

// --limit-order, --cut-off and --max-sets into options.lists; false, with the option named
// on `err`, for a value out of its range.
bool ReadListLimits(const CLI::App& app, Options& options, std::ostream& err) {
  QuantLimits& lists = options.lists;
  if (app.count("--limit-order") > 0) {
    const auto order = ParseWhole<int>(options.limit_order, 1, std::numeric_limits<int>::max() - 1);
    if (!order) {
      err << kProgram << ": --limit-order: not a whole number from 1 on: " << options.limit_order
          << "\n";
      return false;
    }
    lists.limit_order = *order;
  }
  if (app.count("--cut-off") > 0) {
    const std::string& text = options.cut_off;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !(value >= 0 && value <= 1)) {
      err << kProgram << ": --cut-off: not a probability from 0 to 1: " << text << "\n";
      return false;
    }
    lists.cut_off = value;
  }
  if (app.count("--max-sets") > 0) {
    const auto sets =
        ParseWhole<std::uint64_t>(options.max_sets, 0, std::numeric_limits<std::uint64_t>::max());
    if (!sets) {
      err << kProgram << ": --max-sets: not a whole number: " << options.max_sets << "\n";
      return false;
    }
    lists.max_cubes = *sets;
  }
  return true;
}

// --uncertainty, --seed and --num-bins into options.uncertainty; false, with the option named
// on `err`, for a value out of its range or --seed or --num-bins without --uncertainty.
bool ReadUncertaintyOptions(const CLI::App& app, Options& options, std::ostream& err) {
  UncertaintyRequest& request = options.uncertainty;
  request.mission_time = options.mission_time;
  const bool wanted = app.count("--uncertainty") > 0;
  if (wanted) {
    const auto trials = ParseWhole<std::uint64_t>(options.trials_text, 1, kMaxTrials);
    if (!trials) {
      err << kProgram << ": --uncertainty: not a number of trials from 1 to " << kMaxTrials << ": "
          << options.trials_text << "\n";
      return false;
    }
    request.trials = *trials;
  }
  for (const char* option : {"--seed", "--num-bins"}) {
    if (app.count(option) > 0 && !wanted) {
      err << kProgram << ": " << option << " needs --uncertainty\n";
      return false;
    }
  }
  if (app.count("--seed") > 0) {
    const auto seed =
        ParseWhole<std::uint64_t>(options.seed_text, 0, std::numeric_limits<std::uint64_t>::max());
    if (!seed) {
      err << kProgram << ": --seed: not a whole number from 0 to 2^64 - 1: " << options.seed_text
          << "\n";
      return false;
    }
    request.seed = *seed;
  }
  if (app.count("--num-bins") > 0) {
    const auto bins = ParseWhole<int>(options.bins_text, 1, kMaxHistogramBins);
    if (!bins) {
      err << kProgram << ": --num-bins: not a whole number from 1 to " << kMaxHistogramBins << ": "
          << options.bins_text << "\n";
      return false;
    }
    request.bins = *bins;
  }
  return true;
}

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
      "Options may be combined and apply to every FILE; none of them but --max-report-size\n"
      "changes the report.\n";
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
      "Each file of --dot, --svg, --pla and --json is written under another name in the\n"
      "same folder and renamed over the old file when complete: a link of that name is\n"
      "replaced, not followed, and the folder must be writable. When a run does not give\n"
      "one of them (the conditions above, a failure to write it, or an I/O error that\n"
      "ends the run), an older file of that name is removed, so that none describes an\n"
      "earlier run. Files of options not given are left alone. Each file is attempted\n"
      "whatever happened to the others, and each failure is printed on standard error.\n"
      "SIGTERM, SIGINT or SIGHUP removes the files being written aside and kills dot\n"
      "or gnuplot before the program ends by that signal.\n"
      "\n"
      "Exit status: 0 when every run succeeded, 1 when a description could not be analysed\n"
      "(its paths too many to list within --max-report-size included),\n"
      "2 on a file that could not be read, written or removed (PFILE, FILE.dot, FILE.svg,\n"
      "FILE.pla and FILE.json included), a wrong PFILE, a condition without a probability,\n"
      "on bad arguments, or when memory is refused (which ends the remaining runs),\n"
      "3 when the probabilities asked for were left out at a limit\n"
      "(the time budget or the BDD's size). 2 wins over 1, and 1 over 3.\n";
  return usage;
}

enum ExitStatus {
  kAllSucceeded = 0,
  kDescriptionFailed = 1,
  kEnvironmentFailed = 2,
  kLimitHit = 3,
};

// The status of several runs: an I/O error wins over a description that could not be
// analysed, which wins over a limit that left the probabilities out.
int Worse(int a, int b) {
  auto rank = [](int status) { return status == kLimitHit ? 1 : status == 0 ? 0 : status + 1; };
  return rank(a) >= rank(b) ? a : b;
}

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

// A model's faults at some time or in some trial: each printed, and the older outputs of
// this run's names removed, so that none of them passes for this run's.
void FaultsInsteadOfOutputs(const std::vector<MefFinding>& findings,
                            const std::vector<std::string>& older, std::ostream& err) {
  for (const MefFinding& finding : findings) err << FindingText(finding) << '\n';
  for (const std::string& path : older) {
    try {
      RemoveFile(path);
    } catch (const IoError& error) {
      err << error.what() << '\n';
    }
  }
}

// --time-step: the curve of the function (a model's top gate, a description's sought end)
// and its SIL averages, or why there are none.
struct TimeAnswers {
  ProbabilityCurve curve;
  SilMetrics sil;
};

// The curve over the mission time; prints what is wrong and gives nothing when a basic event
// has no valid value at some time, after removing the older files that would describe an
// earlier run. A limit that leaves the curve out is a note with `status` kLimitHit.
std::optional<TimeAnswers> ComputeTimeAnswers(const FunctionSource& function,
                                              const EventValueSource& values,
                                              const std::string& first, const Options& options,
                                              int& status, std::ostream& err) {
  TimeAnswers answers;
  QuantLimits limits;
  limits.time = options.time;
  const std::vector<double> times = *CurveTimes(options.time_step, options.mission_time);
  answers.curve = ProbabilityOverTime(function, values, times, limits);
  if (!answers.curve.findings.empty()) {
    std::vector<std::string> older = {first + ".curve.csv"};
    if (options.svg) older.push_back(first + ".curve.svg");
    if (options.json) older.push_back(first + ".json");
    FaultsInsteadOfOutputs(answers.curve.findings, older, err);
    status = kEnvironmentFailed;
    return std::nullopt;
  }
  if (answers.curve.points.empty()) {
    err << kProgram << ": " << first << ": no probability over time: " << answers.curve.note
        << '\n';
    status = Worse(status, kLimitHit);
  } else {
    answers.sil = AverageFailure(answers.curve.points);
  }
  return answers;
}

// Writes FIRST.curve.csv and, with --svg, FIRST.curve.svg of a curve; without one (a limit
// left it out) removes older ones.
int WriteCurveFiles(const TimeAnswers& answers, const std::string& first,
                    const std::string& top_gate, const Options& options, std::ostream& err) {
  int status = kAllSucceeded;
  const std::vector<CurvePoint>& points = answers.curve.points;
  auto attempt = [&](const std::string& path, const std::function<void()>& write) {
    try {
      if (points.empty()) {
        RemoveFile(path);
      } else {
        write();
      }
    } catch (const IoError& error) {
      err << error.what() << '\n';
      status = kEnvironmentFailed;
    }
  };
  attempt(first + ".curve.csv", [&] { WriteCurveCsv(points, first + ".curve.csv"); });
  if (options.svg) {
    attempt(first + ".curve.svg", [&] {
      RenderPlotSvg(CurvePlotScript(points, top_gate), first + ".curve.svg", options.time);
    });
  }
  return status;
}

// The SIL line: each average in the shortest exact form, with its band.
std::string SilLine(const SilMetrics& sil) {
  return "SIL: PFD-avg " + Shortest(sil.pfd_avg) + " (" + std::string(LowDemandBand(sil.pfd_avg)) +
         ", low demand), PFH-avg " + Shortest(sil.pfh_avg) + " (" +
         std::string(HighDemandBand(sil.pfh_avg)) + ", high demand)";
}

// --uncertainty: the Monte Carlo trials of the function. Prints what is wrong and
// gives nothing when some trial draws a value that is not valid, after removing the older
// files that would describe an earlier run. A limit that leaves the answer out is a note
// with `status` kLimitHit, and an empty analysis.
std::optional<UncertaintyAnalysis> ComputeUncertainty(const FunctionSource& function,
                                                      const EventValueSource& values,
                                                      const std::string& first,
                                                      const Options& options, int& status,
                                                      std::ostream& err) {
  QuantLimits limits;
  limits.time = options.time;
  UncertaintyAnalysis analysis = AnalyseUncertainty(function, values, options.uncertainty, limits);
  if (!analysis.findings.empty()) {
    std::vector<std::string> older;
    if (options.svg) older.push_back(first + ".uncertainty.svg");
    if (options.json) older.push_back(first + ".json");
    if (options.time_step > 0) older.push_back(first + ".curve.csv");
    if (options.time_step > 0 && options.svg) older.push_back(first + ".curve.svg");
    FaultsInsteadOfOutputs(analysis.findings, older, err);
    status = kEnvironmentFailed;
    return std::nullopt;
  }
  if (!analysis.note.empty()) {
    err << kProgram << ": " << first << ": no uncertainty: " << analysis.note << '\n';
    status = Worse(status, kLimitHit);
  }
  return analysis;
}

// The Uncertainty line: each figure in the shortest exact form.
std::string UncertaintyLine(const Uncertainty& u) {
  const std::string factor = std::isnan(u.error_factor) ? "none" : Shortest(u.error_factor);
  return "Uncertainty: mean " + Shortest(u.mean) + ", sd " + Shortest(u.standard_deviation) +
         ", 5% " + Shortest(u.q05) + ", median " + Shortest(u.median) + ", 95% " + Shortest(u.q95) +
         ", error factor " + factor + " (" + std::to_string(u.trials) + " trials, seed " +
         std::to_string(u.seed) + ")";
}

// With --svg: FIRST.uncertainty.svg of the trials, or, without an answer, no older one.
int WriteUncertaintySvg(const UncertaintyAnalysis& analysis, const std::string& first,
                        const std::string& top_gate, const Options& options, std::ostream& err) {
  if (!options.svg) return kAllSucceeded;
  const std::string path = first + ".uncertainty.svg";
  try {
    if (analysis.result.trials == 0) {
      RemoveFile(path);
    } else {
      RenderPlotSvg(UncertaintyPlotScript(analysis.result, top_gate), path, options.time);
    }
  } catch (const IoError& error) {
    err << error.what() << '\n';
    return kEnvironmentFailed;
  }
  return kAllSucceeded;
}

// The quantitative analysis of one FILE, made once its search is over and used for the
// Probability line, FILE.json and the labels of FILE.dot.
struct FileQuantities {
  std::optional<FunctionAnalysis> analysis;
  std::string probability_note;  // why there are no probabilities though PFILE was given
  bool failed = false;           // a condition without a value, a fault at some time or trial
  bool limit_hit = false;        // the probabilities were asked for and a limit left them out
  // With an MEF PFILE: --time-step's curve and --uncertainty's trials, as for a model.
  std::optional<TimeAnswers> time_answers;
  std::optional<UncertaintyAnalysis> uncertainty;
  // A fault at some time or in some trial: FILE.json is not written (as for a model).
  bool value_fault = false;
};

// The probability file's values of a description's conditions: a plain file's, or an MEF
// file's with the model they come from, whose expressions a curve and trials evaluate.
struct ConditionValues {
  const ProbabilityFile* file = nullptr;
  const FaultTreeModel* model = nullptr;  // PFILE read as MEF; null for a plain file
};

// --time-step and --uncertainty of a description whose PFILE is MEF: the diagram's function
// with each condition's value from the basic event of its name, through the model's analyses.
// Prints the SIL and Uncertainty lines; a fault at some time or trial is printed and leaves
// no file of them.
void AnalyseOverTimeAndTrials(const AnalysisState& state, const Options& options,
                              const FaultTreeModel& model, const std::string& file,
                              FileQuantities& quantities, std::ostream& out, std::ostream& err) {
  const std::optional<DiagramFunction> function = DiagramFunction::Of(state);
  if (!function) return;
  const std::vector<int> event_of_code = BasicEventsByCondition(state, model);
  EventValueSource values;
  values.model = &model;
  for (const int code : function->events()) {
    values.basic_event.push_back(event_of_code[code]);
    values.fixed.push_back(std::numeric_limits<double>::quiet_NaN());
  }
  int status = kAllSucceeded;
  if (options.time_step > 0) {
    quantities.time_answers = ComputeTimeAnswers(*function, values, file, options, status, err);
  }
  if (status != kEnvironmentFailed && options.uncertainty.trials > 0) {
    quantities.uncertainty = ComputeUncertainty(*function, values, file, options, status, err);
  }
  if (status == kEnvironmentFailed) {
    // The files of the other one go as well.
    std::vector<std::string> older;
    if (options.time_step > 0) older.push_back(file + ".curve.csv");
    if (options.time_step > 0 && options.svg) older.push_back(file + ".curve.svg");
    if (options.uncertainty.trials > 0 && options.svg) older.push_back(file + ".uncertainty.svg");
    FaultsInsteadOfOutputs({}, older, err);
    quantities.time_answers.reset();
    quantities.uncertainty.reset();
    quantities.value_fault = true;
    quantities.failed = true;
    return;
  }
  if (status == kLimitHit) quantities.limit_hit = true;
  if (quantities.time_answers && !quantities.time_answers->curve.points.empty()) {
    out << SilLine(quantities.time_answers->sil) << '\n';
  }
  if (quantities.uncertainty && quantities.uncertainty->result.trials > 0) {
    out << UncertaintyLine(quantities.uncertainty->result) << '\n';
  }
}

FileQuantities Analyse(const AnalysisState& state, const Options& options,
                       const ConditionValues& values, const std::string& file, std::ostream& out,
                       std::ostream& err) {
  const ProbabilityFile* probabilities = values.file;
  FileQuantities quantities;
  const bool dot = options.dot || options.svg;
  if (!state.MayCompute || (probabilities == nullptr && !options.json)) return quantities;
  FunctionRequest request;
  request.limits = options.lists;
  request.limits.time = options.time;
  request.importance = options.json;
  request.node_probabilities = dot;
  request.polarity = options.json;
  request.minimal_cut_sets = options.json;
  request.prime_implicants = options.json;
  std::vector<double> by_code;
  if (probabilities != nullptr) {
    by_code = ProbabilitiesByCondition(state, *probabilities);
    request.probabilities = &by_code;
  }
  quantities.analysis = AnalyseFunction(state, request);
  if (quantities.analysis && !quantities.analysis->missing_probabilities.empty()) {
    std::string missing;
    for (int code : quantities.analysis->missing_probabilities) {
      missing += missing.empty() ? "" : ", ";
      missing += TrimmedName(state.ConditionDisplayNames[code]);
    }
    quantities.probability_note = "no probability for " + missing;
    err << kProgram << ": " << file << ": " << quantities.probability_note << '\n';
    quantities.failed = true;
    request.probabilities = nullptr;
  }
  if (request.probabilities != nullptr && quantities.analysis) {
    if (const std::optional<EndProbabilities>& p = quantities.analysis->probability) {
      out << "Probability: sought " << Shortest(p->sought) << ", other " << Shortest(p->other)
          << ", dead " << Shortest(p->dead) << '\n';
      if (values.model != nullptr) {
        AnalyseOverTimeAndTrials(state, options, *values.model, file, quantities, out, err);
      }
    } else {
      err << kProgram << ": " << file
          << ": no probabilities: " << quantities.analysis->probability_note << '\n';
      quantities.limit_hit = true;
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
                const ConditionValues& values, std::ostream& out, std::ostream& err)
      : file_(std::move(file)),
        state_(state),
        options_(options),
        values_(values),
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
    quantities_ = Analyse(state, options_, values_, file_, out_, err_);
    out_.flush();
  }

  std::string file_;
  const AnalysisState& state_;
  const Options& options_;
  ConditionValues values_;
  std::ostream& out_;
  std::ostream& err_;
  bool ahead_printed_ = false;
  FileQuantities quantities_;
};

// Brings each export asked for into line with the run: one the run reached is written (aside,
// then renamed over the old one), one it did not reach is removed, and so is one whose
// writing failed, so that no file beside FILE shows a result of an older run. FILE.json is
// written for every run that read its description, with the verdict (for a description with
// errors, nothing else): a pipeline reading it sees why there is no result. The other
// exports cannot say that a run failed, so they go. `outcome` is null for a run that an
// I/O error ended: every export asked for is removed. Each export is attempted whatever
// happened to the others; each failure is printed on `err`. False when one failed.
bool WriteExports(const AnalysisState& state, const RunOutcome* outcome, const std::string& file,
                  const Options& options, const FileQuantities& quantities,
                  const ConditionValues& values, std::ostream& err) {
  const ProbabilityFile* probabilities = values.file;
  bool all_done = true;
  // Writes the export at `path` with `write` when `reached`, removes it otherwise.
  auto bring_in_line = [&](bool reached, const std::string& path, const auto& write) {
    if (reached) {
      try {
        write(path);
        return;
      } catch (const IoError& error) {
        err << error.what() << '\n';
        all_done = false;
      }
    }
    try {
      RemoveFile(path);
    } catch (const IoError& error) {
      err << error.what() << '\n';
      all_done = false;
    }
  };
  const bool searched = outcome != nullptr && outcome->Searched();
  const FunctionAnalysis* analysis = quantities.analysis ? &*quantities.analysis : nullptr;
  if (options.dot || options.svg) {
    std::string drawing;
    if (searched) {
      const bool labels = options.prob_given && analysis != nullptr && analysis->probability;
      drawing = DiagramDot(state, labels ? &analysis->node_probability : nullptr);
    }
    bring_in_line(searched, file + ".dot",
                  [&](const std::string& path) { ReplaceFile(path, drawing); });
    if (options.svg) {
      bring_in_line(searched, file + ".svg",
                    [&](const std::string& path) { RenderSvg(drawing, path, options.time); });
    }
  }
  if (options.pla) {
    const bool success = outcome != nullptr && outcome->verdict == Verdict::kSuccess;
    bring_in_line(success, file + ".pla",
                  [&](const std::string& path) { WriteProductsPla(state, path); });
  }
  if (options.json) {
    const bool read =
        outcome != nullptr && outcome->verdict != Verdict::kCancelled && !quantities.value_fault;
    bring_in_line(read, file + ".json", [&](const std::string& path) {
      JsonQuantities json{analysis, options.prob_given, quantities.probability_note};
      const std::optional<TimeAnswers>& time = quantities.time_answers;
      if (time && !time->curve.points.empty()) {
        json.curve = &time->curve.points;
        json.sil = &time->sil;
      }
      const std::optional<UncertaintyAnalysis>& trials = quantities.uncertainty;
      if (trials && trials->result.trials > 0) json.uncertainty = &trials->result;
      WriteRunJson(state, *outcome, json, path);
    });
  }
  // The curve's and the trials' files of an MEF PFILE; none without an answer (a fault has
  // removed them already).
  if (values.model != nullptr && !quantities.value_fault) {
    const std::string title = std::filesystem::path(file).filename().string();
    if (options.time_step > 0) {
      const TimeAnswers none;
      const TimeAnswers& time = quantities.time_answers ? *quantities.time_answers : none;
      all_done &= WriteCurveFiles(time, file, title, options, err) == kAllSucceeded;
    }
    if (options.uncertainty.trials > 0) {
      const UncertaintyAnalysis none;
      const UncertaintyAnalysis& trials = quantities.uncertainty ? *quantities.uncertainty : none;
      all_done &= WriteUncertaintySvg(trials, file, title, options, err) == kAllSucceeded;
    }
  }
  if (options.mef) {
    // The fault tree of a diagram that has a start node and no cycle; none otherwise.
    std::vector<double> by_code;
    if (probabilities != nullptr) by_code = ProbabilitiesByCondition(state, *probabilities);
    std::optional<std::string> mef;
    if (searched) mef = DiagramMef(state, probabilities != nullptr ? &by_code : nullptr);
    bring_in_line(mef.has_value(), file + ".xml",
                  [&](const std::string& path) { ReplaceFile(path, *mef); });
  }
  return all_done;
}

// Reads PFILE; prints what is wrong with it and gives nothing when it cannot be used. An MEF
// PFILE's model is put into `model`, for the curve and trials of descriptions.
std::optional<ProbabilityFile> ReadProbabilities(const std::string& path, double mission_time,
                                                 std::optional<FaultTreeModel>& model,
                                                 std::ostream& err) {
  try {
    ProbabilityFile file;
    if (LooksLikeMefFile(path)) {
      // Model data in MEF: the basic events' values at the mission time.
      MefRead read = ReadMefFiles({path}, mission_time);
      for (const MefFinding& finding : read.findings) err << FindingText(finding) << '\n';
      if (!read.findings.empty()) return std::nullopt;
      file = ProbabilitiesOfModel(read.model);
      model = std::move(read.model);
    } else {
      file = ReadProbabilityFile(path);
    }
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

// A model read from its MEF files, and the gate to analyse in it.
struct ChosenModel {
  MefRead read;
  int top = 0;
};

// Reads the model and picks its top gate (`top` names one, or the only candidate); prints
// what is wrong and gives nothing when that fails.
std::optional<ChosenModel> ReadModel(const std::vector<std::string>& files, const Options& options,
                                     std::ostream& err) {
  const std::string& top = options.top;
  ChosenModel chosen;
  try {
    chosen.read = ReadMefFiles(files, options.mission_time);
  } catch (const IoError& error) {
    err << error.what() << '\n';
    return std::nullopt;
  }
  for (const MefFinding& finding : chosen.read.findings) err << FindingText(finding) << '\n';
  if (!chosen.read.findings.empty()) return std::nullopt;
  const FaultTreeModel& model = chosen.read.model;
  const std::optional<int> gate = ChooseTopGate(model, top);
  if (gate) {
    chosen.top = *gate;
    return chosen;
  }
  if (!top.empty()) {
    err << kProgram << ": --top: no gate " << top << " in the model\n";
  } else if (model.top_gates.empty()) {
    err << kProgram << ": " << files[0] << ": the model has no top gate (no gate, or a cycle)\n";
  } else {
    err << kProgram << ": " << files[0] << ": the model has " << model.top_gates.size()
        << " top gates; choose one with --top:";
    for (int candidate : model.top_gates) err << ' ' << DisplayName(model, model.gates[candidate]);
    err << '\n';
  }
  return std::nullopt;
}

// --description OUT: the top gate's BDD as a description, with OUT.prob and OUT.names;
// `replaced` gets the names replaced in it once all three are written.
int WriteModelDescription(const FaultTreeFunction& function,
                          const std::function<std::string(int)>& name,
                          const std::vector<double>& by_id, const Options& options,
                          std::optional<std::vector<std::pair<std::string, std::string>>>& replaced,
                          std::ostream& err) {
  QuantLimits limits;
  limits.time = options.time;
  std::string why;
  const std::optional<FunctionBdd> bdd = ReducedBdd(function, limits, why);
  std::optional<DescriptionText> text;
  if (bdd) {
    std::vector<std::string> names;
    std::vector<double> values;
    for (int id : function.events()) {
      names.push_back(name(id));
      values.push_back(by_id[id]);
    }
    text = BddDescription(bdd->graph, bdd->root, names, values, why);
  }
  if (!text) {
    err << kProgram << ": --description " << options.description << ": " << why << '\n';
    return kEnvironmentFailed;
  }
  try {
    ReplaceFile(options.description, text->description);
    ReplaceFile(options.description + ".prob", text->probabilities);
    if (text->replacements.empty()) {
      RemoveFile(options.description + ".names");
    } else {
      ReplaceFile(options.description + ".names", text->replacements);
    }
  } catch (const IoError& error) {
    err << error.what() << '\n';
    return kEnvironmentFailed;
  }
  replaced = std::move(text->replaced);
  return kAllSucceeded;
}

// The MEF files of one command as one model: its top gate's function through the same
// analysis as a description's, the Probability line and FIRST.json; with --time-step its
// probability over time and the SIL line.
int AnalyseModel(const std::vector<std::string>& files, const Options& options,
                 const ProbabilityFile* probabilities, std::ostream& out, std::ostream& err) {
  const std::optional<ChosenModel> chosen = ReadModel(files, options, err);
  if (!chosen) return kEnvironmentFailed;
  const FaultTreeModel& model = chosen->read.model;
  const int top = chosen->top;
  const FaultTreeFunction function(model, top);
  auto name = [&model](int id) { return DisplayName(model, model.basic_events[id - 1]); };

  // The basic events' own values, then PFILE's for the names it can hold.
  std::vector<double> by_id(model.basic_events.size() + 1,
                            std::numeric_limits<double>::quiet_NaN());
  for (std::size_t e = 0; e < model.basic_events.size(); ++e) {
    if (model.basic_events[e].probability) by_id[e + 1] = *model.basic_events[e].probability;
  }
  // PFILE's values hold at every time of a curve.
  std::vector<double> from_pfile(by_id.size(), std::numeric_limits<double>::quiet_NaN());
  if (probabilities != nullptr) {
    for (std::size_t e = 0; e < model.basic_events.size(); ++e) {
      const std::string& event = model.basic_events[e].name;
      if (event.size() > 8) continue;
      auto found = probabilities->values.find(ToKey(PadName(event)));
      if (found != probabilities->values.end()) by_id[e + 1] = from_pfile[e + 1] = found->second;
    }
  }
  bool all_values = true;
  for (int id : function.events()) all_values &= !std::isnan(by_id[id]);
  const EventValueSource own_values = OwnEvents(model, function.events(), from_pfile);

  int status = kAllSucceeded;
  // The curve comes first: a fault at some time leaves every file as it was.
  std::optional<TimeAnswers> time_answers;
  if (options.time_step > 0 && all_values) {
    time_answers = ComputeTimeAnswers(function, own_values, files[0], options, status, err);
    if (!time_answers) return status;
  } else if (options.time_step > 0) {
    // No curve without a value for every event: older files of one are removed below. With
    // PFILE the events without a value are named below as well.
    time_answers.emplace();
    if (probabilities == nullptr) {
      err << kProgram << ": " << files[0]
          << ": --time-step: no curve, a basic event of the top gate has no probability\n";
    }
    status = kEnvironmentFailed;
  }
  // The trials come next, for the same reason.
  std::optional<UncertaintyAnalysis> uncertainty;
  if (options.uncertainty.trials > 0 && all_values) {
    uncertainty = ComputeUncertainty(function, own_values, files[0], options, status, err);
    if (!uncertainty) return status;
  } else if (options.uncertainty.trials > 0) {
    uncertainty.emplace();
    if (probabilities == nullptr) {
      err << kProgram << ": " << files[0]
          << ": --uncertainty: no trials, a basic event of the top gate has no probability\n";
    }
    status = kEnvironmentFailed;
  }
  const bool have_uncertainty = uncertainty && uncertainty->result.trials > 0;
  std::optional<std::vector<std::pair<std::string, std::string>>> replaced;
  if (!options.description.empty()) {
    status = Worse(status, WriteModelDescription(function, name, by_id, options, replaced, err));
  }

  FunctionRequest request;
  request.limits = options.lists;
  request.limits.time = options.time;
  request.node_probabilities = false;
  request.importance = options.json;
  request.polarity = options.json;
  request.minimal_cut_sets = options.json;
  request.prime_implicants = options.json;
  request.bdd_paths = options.json;
  const bool wants_probabilities = probabilities != nullptr || all_values;
  if (wants_probabilities) request.probabilities = &by_id;
  if (request.probabilities == nullptr && !options.json) {
    if (time_answers) {
      status = Worse(status, WriteCurveFiles(*time_answers, files[0],
                                             DisplayName(model, model.gates[top]), options, err));
    }
    if (uncertainty) {
      status =
          Worse(status, WriteUncertaintySvg(*uncertainty, files[0],
                                            DisplayName(model, model.gates[top]), options, err));
    }
    return status;
  }
  const bool have_curve = time_answers && !time_answers->curve.points.empty();
  auto missing_note = [&](const FunctionAnalysis& answers) {
    std::string missing;
    for (int id : answers.missing_probabilities) {
      missing += (missing.empty() ? "" : ", ") + name(id);
    }
    return missing.empty() ? std::string() : "no probability for " + missing;
  };
  auto json_input = [&](const FunctionAnalysis& answers) {
    ModelJsonInput input{files[0],
                         DisplayName(model, model.gates[top]),
                         answers,
                         name,
                         wants_probabilities,
                         missing_note(answers)};
    if (replaced) input.description_names = &*replaced;
    if (have_curve) {
      input.curve = &time_answers->curve.points;
      input.sil = &time_answers->sil;
    }
    if (have_uncertainty) input.uncertainty = &uncertainty->result;
    return input;
  };
  // FILE.json up to the importance is written while the Fussell-Vesely measures are made.
  std::optional<ModelJsonFile> json_file;
  std::string json_failure;
  if (options.json) {
    request.while_shares = [&](const FunctionAnalysis& answers) {
      try {
        json_file.emplace(files[0] + ".json");
        json_file->Begin(json_input(answers));
      } catch (const IoError& error) {
        json_failure = error.what();
        json_file.reset();
      }
    };
  }
  const FunctionAnalysis analysis = AnalyseFunction(function, request);

  const std::string probability_note = missing_note(analysis);
  if (!probability_note.empty()) {
    err << kProgram << ": " << files[0] << ": " << probability_note << '\n';
    status = kEnvironmentFailed;
  } else if (wants_probabilities) {
    if (analysis.probability) {
      out << "Probability: sought " << Shortest(analysis.probability->sought) << ", other "
          << Shortest(analysis.probability->other) << ", dead 0\n";
      if (have_curve) out << SilLine(time_answers->sil) << '\n';
      if (have_uncertainty) out << UncertaintyLine(uncertainty->result) << '\n';
    } else {
      err << kProgram << ": " << files[0] << ": no probabilities: " << analysis.probability_note
          << '\n';
      status = kLimitHit;
    }
  }
  if (options.json) {
    std::string failure = json_failure;
    if (failure.empty()) {
      try {
        if (json_file) {
          json_file->Finish(json_input(analysis));
        } else {
          WriteModelJson(json_input(analysis), files[0] + ".json");
        }
      } catch (const IoError& error) {
        failure = error.what();
      }
    }
    if (!failure.empty()) {
      err << failure << '\n';
      status = kEnvironmentFailed;
    }
  }
  if (time_answers) {
    status = Worse(status, WriteCurveFiles(*time_answers, files[0],
                                           DisplayName(model, model.gates[top]), options, err));
  }
  if (uncertainty) {
    status = Worse(status, WriteUncertaintySvg(*uncertainty, files[0],
                                               DisplayName(model, model.gates[top]), options, err));
  }
  out.flush();
  return status;
}

// Reads a description through a whole run without printing its message boxes.
class QuietPlatform : public Platform {
 public:
  explicit QuietPlatform(std::string file) : file_(std::move(file)) {}
  std::optional<std::string> PickInputFile() override { return file_; }
  void SetCaption(const std::string&) override {}
  void ShowMessage(const std::string&, MessageKind) override {}

 private:
  std::string file_;
};

// --equivalent: each description FILE against the model's top gate.
int CompareWithModel(const std::vector<std::string>& files, const Options& options,
                     const RunOptions& run_options, std::ostream& out, std::ostream& err) {
  const std::optional<ChosenModel> chosen = ReadModel({options.equivalent}, options, err);
  if (!chosen) return kEnvironmentFailed;

  auto state = std::make_unique<AnalysisState>();
  int status = kAllSucceeded;
  for (const std::string& file : files) {
    QuietPlatform platform(file);
    try {
      RunAnalysis(*state, platform, kProgramName, run_options);
    } catch (const IoError& error) {
      err << error.what() << '\n';
      status = kEnvironmentFailed;
      continue;
    }
    const std::optional<ComparedDiagram> diagram = ComparedDiagram::Of(*state);
    if (!diagram) {
      err << kProgram << ": " << file
          << ": no function to compare (errors in the description, no start node or a cycle)\n";
      status = kEnvironmentFailed;
      continue;
    }
    std::string note;
    const std::optional<ModelComparison> result =
        CompareDiagramWithTree(*diagram, file, chosen->read.model, chosen->top, options.equivalent,
                               options.time, QuantLimits().max_bdd_nodes, note);
    if (!result) {
      err << kProgram << ": " << file << ": " << note << '\n';
      status = Worse(status, kLimitHit);
      continue;
    }
    for (const std::string& line : result->lines) out << line << '\n';
    if (!result->same) status = Worse(status, kDescriptionFailed);
  }
  out.flush();
  return status;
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
  if (app.count("--time-budget") > 0) {
    const std::string& text = options.time_budget;
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || !(seconds > 0) ||
        seconds > 1e6) {
      err << kProgram << ": --time-budget: not a number of seconds from 0 to 1e6: " << text << "\n";
      return kEnvironmentFailed;
    }
    options.time = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
  }
  if (app.count("--mission-time") > 0 &&
      !ReadHours("--mission-time", options.mission_time_text, options.mission_time, err)) {
    return kEnvironmentFailed;
  }
  if (!ReadListLimits(app, options, err)) return kEnvironmentFailed;
  if (!ReadUncertaintyOptions(app, options, err)) return kEnvironmentFailed;
  if (app.count("--time-step") > 0) {
    if (!ReadHours("--time-step", options.time_step_text, options.time_step, err)) {
      return kEnvironmentFailed;
    }
    if (!CurveTimes(options.time_step, options.mission_time)) {
      err << kProgram << ": --time-step: more than " << kMaxCurvePoints
          << " points up to the mission time of " << Shortest(options.mission_time)
          << " hours: " << options.time_step_text << "\n";
      return kEnvironmentFailed;
    }
  }
  RunOptions run_options;
  if (app.count("--max-report-size") > 0) {
    const std::optional<std::uint64_t> size = ParseSize(options.max_report_size);
    if (!size) {
      err << kProgram << ": --max-report-size: not a size: '" << options.max_report_size << "'\n"
          << "Try 'ramivo-cli --help' for more information.\n";
      return kEnvironmentFailed;
    }
    run_options.max_report_bytes = *size;
  }
  std::optional<ProbabilityFile> probabilities;
  std::optional<FaultTreeModel> prob_model;
  options.prob_given = app.count("--prob") > 0;
  if (options.prob_given) {
    probabilities = ReadProbabilities(options.prob, options.mission_time, prob_model, err);
    if (!probabilities) return kEnvironmentFailed;
  }

  if (app.count("--equivalent") > 0) return CompareWithModel(files, options, run_options, out, err);
  int status = kAllSucceeded;
  std::vector<std::string> models, descriptions;
  for (const std::string& file : files) {
    (!file.empty() && LooksLikeMefFile(file) ? models : descriptions).push_back(file);
  }
  if (!models.empty()) {
    status = AnalyseModel(models, options, probabilities ? &*probabilities : nullptr, out, err);
  }
  // The description's tables (over a megabyte) only where there is a description.
  std::unique_ptr<AnalysisState> state;
  if (!descriptions.empty()) state = std::make_unique<AnalysisState>();
  for (const std::string& file : descriptions) {
    if (file.empty()) {
      err << "ramivo-cli: empty file name\n";
      status = kEnvironmentFailed;
      continue;
    }
    // A description's conditions vary over time and trials only as the basic events of an
    // MEF PFILE do.
    if (options.time_step > 0 && !prob_model) {
      err << kProgram << ": " << file
          << ": --time-step needs an MEF probability file (--prob) for a description; "
             "ignored\n";
    }
    if (options.uncertainty.trials > 0 && !prob_model) {
      err << kProgram << ": " << file
          << ": --uncertainty needs an MEF probability file (--prob) for a description; "
             "ignored\n";
    }
    const ConditionValues values{probabilities ? &*probabilities : nullptr,
                                 prob_model ? &*prob_model : nullptr};
    BatchPlatform platform(file, *state, options, values, out, err);
    try {
      const RunOutcome outcome = RunAnalysis(*state, platform, kProgramName, run_options);
      if (outcome.verdict != Verdict::kSuccess) status = Worse(status, kDescriptionFailed);
      if (platform.quantities().limit_hit) status = Worse(status, kLimitHit);
      if (platform.quantities().failed) status = kEnvironmentFailed;
      if (!WriteExports(*state, &outcome, file, options, platform.quantities(), values, err)) {
        status = kEnvironmentFailed;
      }
    } catch (const IoError& error) {
      out.flush();
      err << error.what() << '\n';
      status = kEnvironmentFailed;
      WriteExports(*state, nullptr, file, options, {}, {}, err);
    }
    out.flush();
  }
  return status;
}

}  // namespace ramivo
