#include "job/job_request.h"

#include "core/number_text.h"
#include "quant/probability_curve.h"

namespace ramivo {

std::string RequestFault(const JobRequest& request) {
  if (request.time_step > 0 && !CurveTimes(request.time_step, request.mission_time)) {
    return "--time-step: more than " + std::to_string(kMaxCurvePoints) +
           " points up to the mission time of " + ShortestText(request.mission_time) +
           " hours: " + ShortestText(request.time_step);
  }
  return {};
}

}  // namespace ramivo
