// The outcome of one run as RunAnalysis returns it: how the run ended, the messages it
// showed in their order, and the three error registers as they were left. Front ends and
// exports read it instead of deriving the verdict again from the state.
#pragma once

#include <string_view>
#include <vector>

#include "core/analysis_state.h"
#include "run/platform.h"

namespace ramivo {

enum class Verdict {
  kCancelled,          // no file was chosen: nothing was read or written
  kDescriptionErrors,  // reading raised an error: no search (formal, size or structure boxes)
  kNoStartNode,        // the search found no start node
  kNoPath,             // no reachable node leads to the sought end, or none tests a condition
  kCycle,              // a cycle can be reached from the start node
  kTooManyProducts,    // the product store filled up during the walk
  kReportTooLarge,     // the trace of the paths would not fit in the report's room: not walked
  kSuccess,            // the products were listed, reduced and listed again
};

struct RunMessage {
  std::string_view text;  // UTF-8, "first line\r\nsecond line" for a warning
  MessageKind kind;
};

struct RunOutcome {
  Verdict verdict = Verdict::kCancelled;
  std::vector<RunMessage> messages;
  FormalCode formal = FormalCode::kNone;
  StructureCode structure = StructureCode::kNone;
  SizeCode size = SizeCode::kNone;

  // The description was read without errors, so the search ran.
  bool Searched() const {
    return verdict != Verdict::kCancelled && verdict != Verdict::kDescriptionErrors;
  }
};

}  // namespace ramivo
