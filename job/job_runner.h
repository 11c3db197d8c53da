// RunJob: what a job computes, in what order, within which limits, and which files it
// writes. The outputs are planned first and checked against the inputs (none may name an
// input, nor a device, a FIFO or a socket), then the probability file is read once; then the
// model's MEF files are analysed as one model, and each description is run in turn (or, with
// `equivalent`, compared with that model).
#pragma once

#include "job/job_request.h"
#include "job/job_sink.h"
#include "job/job_status.h"

namespace ramivo {

// Memory refused (std::bad_alloc) ends the job and is thrown on, after each input's planned
// files of this run have been settled.
JobStatus RunJob(const JobRequest& request, JobSink& sink);

}  // namespace ramivo
