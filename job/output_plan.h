// OutputPlan: the files a job may write for one input (a description FILE, or a model named
// after its first file FIRST), decided once from the request. Each planned file is either
// written by the job (aside, then renamed over the old one) or, when the job does not give
// it (a failure to write it, a fault, a limit, an answer the run did not reach), an older
// file of that name is removed by Settle, so that no file beside the input shows an earlier
// run's result. Files of options not given are not planned and are left alone.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/file_replacement.h"
#include "job/job_request.h"
#include "job/job_sink.h"
#include "job/job_status.h"

namespace ramivo {

enum class Output {
  kDot,               // FILE.dot
  kSvg,               // FILE.svg
  kPla,               // FILE.pla
  kJson,              // FILE.json
  kMef,               // FILE.xml
  kCurveCsv,          // FIRST.curve.csv
  kCurveSvg,          // FIRST.curve.svg
  kUncertaintySvg,    // FIRST.uncertainty.svg
  kDescription,       // OUT
  kDescriptionProb,   // OUT.prob
  kDescriptionNames,  // OUT.names
};
inline constexpr int kOutputKinds = 11;

// Where the outputs of `input` go: beside it, or in the request's output folder.
std::string OutputBase(const JobRequest& request, const std::string& input);

// The most bytes FILE.json at `path` may take: the request's limit, or the free space of its
// file system where that is less (the older file's blocks stay taken until it is replaced).
ByteLimit JsonLimit(const JobRequest& request, const std::string& path);

class OutputPlan {
 public:
  // The outputs of a description FILE: its exports, and with an MEF PFILE (`timed_values`)
  // its curve and trials.
  static OutputPlan ForDescription(const JobRequest& request, const std::string& file,
                                   bool timed_values);
  // The outputs of a model whose first file is `first`.
  static OutputPlan ForModel(const JobRequest& request, const std::string& first);

  bool Has(Output output) const { return planned_[Index(output)]; }
  const std::string& Path(Output output) const { return path_[Index(output)]; }
  // The planned files' paths.
  std::vector<std::string> Paths() const;

  // Writes a planned output with `write`, which writes the file at the path it is given and
  // throws IoError (or OutputTooLarge) when it cannot. A failure is noted on `sink`, counted
  // in `outcome` and leaves the output to Settle. True when written.
  bool Write(Output output, const std::function<void(const std::string&)>& write, JobSink& sink,
             JobOutcome& outcome);
  // Leaves a planned output unwritten: Settle removes an older one.
  void Drop(Output output) { written_[Index(output)] = false; }
  // Removes an older file of each planned output that was not written, each failure noted.
  // Called once, at the end of the job for this input, whatever happened.
  void Settle(JobSink& sink, JobOutcome& outcome);
  // Runs the job for this input (`body`), then settles the plan, also when `body` throws
  // (memory refused ends the job), whose exception is thrown on once the plan is settled.
  void RunAndSettle(const std::function<void()>& body, JobSink& sink, JobOutcome& outcome);

 private:
  static int Index(Output output) { return static_cast<int>(output); }
  void Plan(Output output, std::string path);

  std::array<bool, kOutputKinds> planned_{};
  std::array<bool, kOutputKinds> written_{};
  std::array<std::string, kOutputKinds> path_;
};

}  // namespace ramivo
