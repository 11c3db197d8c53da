// A description's part of a job: its run (the report FILE.Out, as the window makes it), then
// its answers (the numbers of paths, the probabilities, the curve and the trials of an MEF
// probability file) and its files (the picture, the products, FILE.json, the fault tree).
#pragma once

#include <string>

#include "core/analysis_state.h"
#include "job/job_request.h"
#include "job/job_sink.h"
#include "job/job_status.h"
#include "job/value_sources.h"

namespace ramivo {

// Runs description `file` in `state` (reset by the run) and gives its part of the job's
// status. Its lines go to `sink`: the answers first, then the run's message boxes.
JobStatus RunDescription(const JobRequest& request, const ValueFile* values,
                         const std::string& file, AnalysisState& state, JobSink& sink);

}  // namespace ramivo
