#include "job/value_sources.h"

#include <cmath>
#include <limits>

#include "core/description_name.h"
#include "exports/description_export.h"
#include "model/mef_reader.h"

namespace ramivo {

std::optional<ValueFile> ReadValueFile(const std::string& path, double mission_time,
                                       JobSink& sink) {
  try {
    ValueFile values;
    // Read once, so that the file may be a pipe.
    std::string text = ReadWholeFile(path);
    if (LooksLikeMef(text)) {
      // Model data in MEF: the basic events' values at the mission time.
      MefRead read = ReadMefInputs({{path, std::move(text)}}, mission_time);
      for (const MefFinding& finding : read.findings) sink.Note(FindingText(finding), false);
      if (!read.findings.empty()) return std::nullopt;
      for (const MefFinding& note : read.notes) sink.Note(FindingText(note), false);
      values.file = ProbabilitiesOfModel(read.model);
      values.model = std::move(read.model);
    } else {
      values.file = ParseProbabilityFile(text);
    }
    for (const ProbabilityFinding& finding : values.file.findings) {
      sink.Note(path + ":" + std::to_string(finding.line) + ": " + finding.what, false);
    }
    if (!values.file.findings.empty()) return std::nullopt;
    return values;
  } catch (const IoError& error) {
    sink.Note(error.what(), false);
    return std::nullopt;
  }
}

std::optional<ConditionValues> ValuesOfDescription(const ValueFile* values,
                                                   const std::string& probability_path,
                                                   const std::string& file, JobSink& sink) {
  ConditionValues conditions;
  if (values == nullptr) return conditions;
  conditions.file = &values->file;
  if (!values->model) return conditions;
  conditions.model = &*values->model;
  std::vector<std::string> faults;
  try {
    conditions.replaced = ReadNameReplacements(file, faults);
  } catch (const IoError& error) {
    faults.push_back(error.what());
  }
  if (conditions.replaced && faults.empty()) {
    conditions.renamed = ProbabilitiesOfModel(*values->model, &*conditions.replaced);
    for (const ProbabilityFinding& finding : conditions.renamed->findings) {
      faults.push_back(probability_path + ":" + std::to_string(finding.line) + ": " + finding.what);
    }
  }
  if (!faults.empty()) {
    for (const std::string& fault : faults) sink.Note(fault, false);
    return std::nullopt;
  }
  return conditions;
}

ModelEventValues ValuesOfModel(const FaultTreeModel& model, const std::vector<int>& event_ids,
                               const ProbabilityFile* file) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  ModelEventValues values;
  values.by_id.assign(model.basic_events.size() + 1, kNone);
  for (std::size_t e = 0; e < model.basic_events.size(); ++e) {
    if (model.basic_events[e].probability) values.by_id[e + 1] = *model.basic_events[e].probability;
  }
  values.from_file.assign(values.by_id.size(), kNone);
  if (file != nullptr) {
    for (std::size_t e = 0; e < model.basic_events.size(); ++e) {
      const std::string& event = model.basic_events[e].name;
      if (!IsPlainName(event)) continue;
      auto found = file->values.find(ToKey(PadName(event)));
      if (found != file->values.end())
        values.by_id[e + 1] = values.from_file[e + 1] = found->second;
    }
  }
  for (int id : event_ids) values.complete &= !std::isnan(values.by_id[id]);
  values.own = OwnEvents(model, event_ids, values.from_file);
  return values;
}

}  // namespace ramivo
