// JobStatus: how a job ended, as one typed value, and the one rule by which the parts of a
// job (each FILE, each answer, each output) make the whole's status.
#pragma once

namespace ramivo {

enum class JobStatus : int {
  kSucceeded = 0,  // every part succeeded
  kRunFailed = 1,  // a description could not be analysed, or a diagram is not equivalent
  kError = 2,      // a file could not be read, written or removed, a fault of an input, bad
                   // arguments, memory refused
  kLimitHit = 3,   // an answer asked for was left out at a limit (time, size)
};

// The status of two parts together: an error wins over a failed run, which wins over a limit
// that left an answer out, which wins over success.
constexpr JobStatus Worse(JobStatus a, JobStatus b) {
  auto rank = [](JobStatus status) {
    switch (status) {
      case JobStatus::kSucceeded:
        return 0;
      case JobStatus::kLimitHit:
        return 1;
      case JobStatus::kRunFailed:
        return 2;
      case JobStatus::kError:
        return 3;
    }
    return 3;
  };
  return rank(a) >= rank(b) ? a : b;
}

// The status gathered over the parts of a job.
class JobOutcome {
 public:
  void Add(JobStatus part) { status_ = Worse(status_, part); }
  JobStatus status() const { return status_; }
  bool failed() const { return status_ == JobStatus::kError; }

 private:
  JobStatus status_ = JobStatus::kSucceeded;
};

// The process's exit status of a job's status.
constexpr int ExitCode(JobStatus status) {
  return static_cast<int>(status);
}

}  // namespace ramivo
