#include "job/comparison_job.h"

#include <memory>

#include "exports/description_export.h"
#include "job/model_job.h"
#include "job/output_plan.h"
#include "model/mef_reader.h"
#include "run/run_driver.h"

namespace ramivo {

namespace {

// Reads a description through a whole run without showing its message boxes.
class QuietPlatform : public Platform {
 public:
  explicit QuietPlatform(std::string file) : file_(std::move(file)) {}
  std::optional<std::string> PickInputFile() override { return file_; }
  void SetCaption(const std::string&) override {}
  void ShowMessage(const std::string&, MessageKind) override {}

 private:
  std::string file_;
};

}  // namespace

JobStatus CompareDescription(const ComparedDiagram& diagram, const std::string& description,
                             const FaultTreeModel& model, int top, const std::string& model_name,
                             const QuantLimits& limits, JobSink& sink) {
  std::string note;
  ComparisonRefusal refusal = ComparisonRefusal::kNone;
  const std::optional<ModelComparison> result =
      CompareDiagramWithTree(diagram, description, model, top, model_name, limits.time,
                             limits.max_bdd_nodes, note, &refusal);
  if (!result) {
    if (refusal == ComparisonRefusal::kAmbiguousName) {
      sink.Note(description + ": cannot be compared with " + model_name + ": " + note, true);
      return JobStatus::kError;
    }
    sink.Note(description + ": " + note, true);
    return JobStatus::kLimitHit;
  }
  for (const std::string& line : result->lines) sink.Answer(line);
  return result->same ? JobStatus::kSucceeded : JobStatus::kRunFailed;
}

JobStatus RunComparison(const JobRequest& request, std::vector<MefInput> model_inputs,
                        const std::vector<std::string>& descriptions, JobSink& sink) {
  std::vector<MefInput> model_files = {{*request.equivalent, {}}};
  for (MefInput& input : model_inputs) model_files.push_back(std::move(input));
  const std::optional<ChosenModel> chosen = ReadModel(std::move(model_files), request, sink);
  if (!chosen) return JobStatus::kError;
  JobOutcome job;

  auto state = std::make_unique<AnalysisState>();
  RunOptions run = request.run;
  run.output_folder = request.output_folder;
  for (const std::string& file : descriptions) {
    QuietPlatform platform(file);
    try {
      RunAnalysis(*state, platform, kProgramName, run);
    } catch (const IoError& error) {
      sink.Note(error.what(), false);
      job.Add(JobStatus::kError);
      continue;
    }
    std::optional<ComparedDiagram> diagram = ComparedDiagram::Of(*state);
    if (!diagram) {
      sink.Note(file +
                    ": no function to compare (errors in the description, no start node or a "
                    "cycle)",
                true);
      job.Add(JobStatus::kError);
      continue;
    }
    // A description written from a model (--description) takes back the names it replaced.
    std::vector<std::string> faults;
    try {
      const std::optional<NameReplacements> replaced = ReadNameReplacements(file, faults);
      if (replaced && faults.empty()) diagram->RestoreNames(*replaced);
    } catch (const IoError& error) {
      faults.push_back(error.what());
    }
    if (!faults.empty()) {
      for (const std::string& fault : faults) sink.Note(fault, false);
      job.Add(JobStatus::kError);
      continue;
    }
    job.Add(CompareDescription(*diagram, file, chosen->read.model, chosen->top, *request.equivalent,
                               request.limits, sink));
  }
  sink.Flush();
  return job.status();
}

}  // namespace ramivo
