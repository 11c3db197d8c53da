#include "job/time_answers.h"

#include <vector>

#include "exports/curve_export.h"
#include "exports/svg_render.h"
#include "exports/uncertainty_plot.h"

namespace ramivo {

namespace {

// Tells the sink how far an answer is while it is made, where somebody watches.
class Watch {
 public:
  Watch(JobSink& sink, std::string what) : sink_(sink), what_(std::move(what)) {}
  ~Watch() {
    if (told_) sink_.ProgressDone();
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  std::function<void(std::uint64_t, std::uint64_t)> Callback() {
    if (!sink_.WatchesProgress()) return {};
    return [this](std::uint64_t done, std::uint64_t total) {
      told_ = true;
      sink_.Progress(what_, done, total);
    };
  }

 private:
  JobSink& sink_;
  std::string what_;
  bool told_ = false;
};

void NoteFindings(const std::vector<MefFinding>& findings, JobSink& sink) {
  for (const MefFinding& finding : findings) sink.Note(FindingText(finding), false);
}

}  // namespace

std::optional<TimeAnswers> CurveAnswers(const FunctionSource& function,
                                        const EventValueSource& values, const std::string& name,
                                        const JobRequest& request, JobSink& sink,
                                        JobOutcome& outcome) {
  TimeAnswers answers;
  const std::vector<double> times = *CurveTimes(request.time_step, request.mission_time);
  {
    Watch watch(sink, name + ": points of the curve");
    answers.curve = ProbabilityOverTime(function, values, times, request.limits, watch.Callback());
  }
  if (!answers.curve.findings.empty()) {
    NoteFindings(answers.curve.findings, sink);
    outcome.Add(JobStatus::kError);
    return std::nullopt;
  }
  if (answers.curve.points.empty()) {
    sink.Note(name + ": no probability over time: " + answers.curve.note, true);
    outcome.Add(JobStatus::kLimitHit);
  } else {
    answers.sil = AverageFailure(answers.curve.points);
  }
  return answers;
}

std::optional<UncertaintyAnalysis> TrialAnswers(const FunctionSource& function,
                                                const EventValueSource& values,
                                                const std::string& name, const JobRequest& request,
                                                JobSink& sink, JobOutcome& outcome) {
  UncertaintyRequest trials = request.uncertainty;
  trials.mission_time = request.mission_time;
  UncertaintyAnalysis analysis;
  {
    Watch watch(sink, name + ": trials");
    trials.progress = watch.Callback();
    analysis = AnalyseUncertainty(function, values, trials, request.limits);
  }
  if (!analysis.findings.empty()) {
    NoteFindings(analysis.findings, sink);
    outcome.Add(JobStatus::kError);
    return std::nullopt;
  }
  if (!analysis.note.empty()) {
    sink.Note(name + ": no uncertainty: " + analysis.note, true);
    outcome.Add(JobStatus::kLimitHit);
  }
  if (const std::uint64_t clamped = analysis.result.clamped_trials; clamped > 0) {
    sink.Note(name + ": --uncertainty: in " + std::to_string(clamped) + " of " +
                  std::to_string(analysis.result.trials) +
                  " trials a basic event was drawn outside [0, 1] and taken at the nearer bound",
              true);
  }
  return analysis;
}

void WriteCurveFiles(const TimeAnswers& answers, const std::string& title,
                     const JobRequest& request, OutputPlan& plan, JobSink& sink,
                     JobOutcome& outcome) {
  const std::vector<CurvePoint>& points = answers.curve.points;
  if (points.empty()) return;
  plan.Write(
      Output::kCurveCsv, [&](const std::string& path) { WriteCurveCsv(points, path); }, sink,
      outcome);
  plan.Write(
      Output::kCurveSvg,
      [&](const std::string& path) {
        RenderPlotSvg(CurvePlotScript(points, title), path, request.limits.time);
      },
      sink, outcome);
}

void WriteUncertaintyPicture(const UncertaintyAnalysis& analysis, const std::string& title,
                             const JobRequest& request, OutputPlan& plan, JobSink& sink,
                             JobOutcome& outcome) {
  if (analysis.result.trials == 0) return;
  plan.Write(
      Output::kUncertaintySvg,
      [&](const std::string& path) {
        RenderPlotSvg(UncertaintyPlotScript(analysis.result, title), path, request.limits.time);
      },
      sink, outcome);
}

}  // namespace ramivo
