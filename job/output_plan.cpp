#include "job/output_plan.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "core/file_replacement.h"
#include "core/text_file.h"

namespace ramivo {

std::string OutputBase(const JobRequest& request, const std::string& input) {
  if (request.output_folder.empty()) return input;
  return (std::filesystem::path(request.output_folder) / std::filesystem::path(input).filename())
      .string();
}

ByteLimit JsonLimit(const JobRequest& request, const std::string& path) {
  const std::optional<std::uint64_t> free_space = FreeSpaceFor(path);
  if (free_space && *free_space < request.max_json_bytes) {
    return {*free_space, "the free space of its file system"};
  }
  return {request.max_json_bytes, "its limit (--max-json-size)"};
}

void OutputPlan::Plan(Output output, std::string path) {
  planned_[Index(output)] = true;
  path_[Index(output)] = std::move(path);
}

OutputPlan OutputPlan::ForDescription(const JobRequest& request, const std::string& file,
                                      bool timed_values) {
  OutputPlan plan;
  const std::string base = OutputBase(request, file);
  if (request.dot || request.svg) plan.Plan(Output::kDot, base + ".dot");
  if (request.svg) plan.Plan(Output::kSvg, base + ".svg");
  if (request.pla) plan.Plan(Output::kPla, base + ".pla");
  if (request.json) plan.Plan(Output::kJson, base + ".json");
  if (request.mef) plan.Plan(Output::kMef, base + ".xml");
  if (timed_values && request.time_step > 0) {
    plan.Plan(Output::kCurveCsv, base + ".curve.csv");
    if (request.svg) plan.Plan(Output::kCurveSvg, base + ".curve.svg");
  }
  if (timed_values && request.uncertainty.trials > 0 && request.svg) {
    plan.Plan(Output::kUncertaintySvg, base + ".uncertainty.svg");
  }
  return plan;
}

OutputPlan OutputPlan::ForModel(const JobRequest& request, const std::string& first) {
  OutputPlan plan;
  const std::string base = OutputBase(request, first);
  if (request.json) plan.Plan(Output::kJson, base + ".json");
  if (request.time_step > 0) {
    plan.Plan(Output::kCurveCsv, base + ".curve.csv");
    if (request.svg) plan.Plan(Output::kCurveSvg, base + ".curve.svg");
  }
  if (request.uncertainty.trials > 0 && request.svg) {
    plan.Plan(Output::kUncertaintySvg, base + ".uncertainty.svg");
  }
  if (!request.description.empty()) {
    plan.Plan(Output::kDescription, request.description);
    plan.Plan(Output::kDescriptionProb, request.description + ".prob");
    plan.Plan(Output::kDescriptionNames, request.description + ".names");
  }
  return plan;
}

std::vector<std::string> OutputPlan::Paths() const {
  std::vector<std::string> paths;
  for (int i = 0; i < kOutputKinds; ++i) {
    if (planned_[i]) paths.push_back(path_[i]);
  }
  return paths;
}

bool OutputPlan::Write(Output output, const std::function<void(const std::string&)>& write,
                       JobSink& sink, JobOutcome& outcome) {
  const int i = Index(output);
  if (!planned_[i]) return false;
  try {
    write(path_[i]);
    written_[i] = true;
    return true;
  } catch (const OutputTooLarge& error) {
    sink.Note(error.what(), true);
    outcome.Add(JobStatus::kLimitHit);
  } catch (const IoError& error) {
    sink.Note(error.what(), false);
    outcome.Add(JobStatus::kError);
  }
  written_[i] = false;
  return false;
}

void OutputPlan::RunAndSettle(const std::function<void()>& body, JobSink& sink,
                              JobOutcome& outcome) {
  try {
    body();
  } catch (...) {
    JobOutcome ignored;
    Settle(sink, ignored);
    throw;
  }
  Settle(sink, outcome);
}

void OutputPlan::Settle(JobSink& sink, JobOutcome& outcome) {
  for (int i = 0; i < kOutputKinds; ++i) {
    if (!planned_[i] || written_[i]) continue;
    try {
      RemoveFile(path_[i]);
    } catch (const IoError& error) {
      sink.Note(error.what(), false);
      outcome.Add(JobStatus::kError);
    }
  }
}

}  // namespace ramivo
