// RunAnalysis: one whole run, from the choice of the input file to the verdict. It resets the
// state, reads and checks every line, searches, lists and reduces the products and shows the
// verdict through the platform and returns it. Failures of the environment leave it as IoError,
// with both files closed and the lines written so far in the report.
#pragma once

#include <cstdint>
#include <string>

#include "core/analysis_state.h"
#include "core/fixed_store.h"
#include "products/product_listing.h"
#include "products/product_reduction.h"
#include "run/platform.h"
#include "run/run_outcome.h"
#include "search/search_paths.h"

namespace ramivo {

inline constexpr const char* kProgramName = "ramivo";

// The verdict texts (UTF-8), each "first line\r\nsecond line".
inline constexpr const char* kMsgSuccess = "Výpočet úspěšně ukončen";
inline constexpr const char* kMsgEmptyInput = "Vstupni soubor je prázdný.\r\nVýpočet končí.";
inline constexpr const char* kMsgFormal = "Formalní chyby v zadání BDD.\r\nVýpočet končí.";
inline constexpr const char* kMsgSize = "Příliš velký BDD.\r\nVýpočet končí.";
inline constexpr const char* kMsgStructure =
    "Struktura BDD neumožňuje provést zadání.\r\nVýpočet končí.";
inline constexpr const char* kMsgNoPath = "Žádná cesta nevede k hledanému konci.\r\nVýpočet končí.";
inline constexpr const char* kMsgTooManyProducts = "Příliš mnoho součinů.\r\nVýpočet končí.";
inline constexpr const char* kMsgReportTooLarge = "Příliš dlouhý výpis tras.\r\nVýpočet končí.";

inline constexpr std::uint64_t kDefaultMaxReportBytes = std::uint64_t{1} << 30;

// What a front end sets for its runs.
struct RunOptions {
  // The most bytes the report may hold by the end of its trace of the paths. A run whose
  // trace would pass it, or the free space of the report's file system, leaves the trace
  // out (Verdict::kReportTooLarge). The product lists that follow a complete trace are not
  // counted: the product store bounds them.
  std::uint64_t max_report_bytes = kDefaultMaxReportBytes;
  // The folder the report (and the previous one's backup) goes to; empty: beside the input,
  // as InputName.Out.
  std::string output_folder = {};
};

// The working storage of the components a run calls. RunAnalysis makes one for each run
// that gets as far as the search; each component sizes its part to what the run needs, in
// the run's own memory.
struct RunStorage {
  RunMemory memory;
  SearchStorage search{&memory};
  ListingStorage listing{&memory};
  ReductionStorage reduction{&memory};
};

// The reading phase of a run on the open files: every non-empty line counted, echoed and
// parsed; then the check for undefined nodes and the register of an empty input.
void ReadDescription(AnalysisState& state);

// `caption_base` is the window's own name; the caption becomes it, " - " and the input path.
// Returns how the run ended; a cancelled choice gives Verdict::kCancelled.
RunOutcome RunAnalysis(AnalysisState& state, Platform& platform,
                       const std::string& caption_base = kProgramName,
                       const RunOptions& options = {});

}  // namespace ramivo
