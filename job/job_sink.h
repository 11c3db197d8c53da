// JobSink: where a job's words go. The batch tool prints answers on standard output and notes
// on standard error; the window shows them in its own way. A job never writes to a stream
// itself, so both front ends show the same words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run/platform.h"

namespace ramivo {

class JobSink {
 public:
  virtual ~JobSink() = default;

  // An answer line ("Probability: sought ...", "Equivalent: yes").
  virtual void Answer(std::string_view line) = 0;
  // A line about the job: a fault, a failure, a note. `own` lines are the program's own
  // words, which the batch tool begins with its name ("FILE: no probability for ..."); the
  // others stand alone (a model's "FILE:LINE: ..." faults, the system's reasons).
  virtual void Note(std::string_view line, bool own) = 0;
  // A message box of a description's run, in the order the run showed them.
  virtual void RunMessage(const std::string& text, MessageKind kind) = 0;
  // The lines of one input are complete.
  virtual void Flush() {}

  // Whether somebody watches how far long answers are; only then is Progress called.
  virtual bool WatchesProgress() const { return false; }
  // `what` has come to `done` of `total`; ProgressDone when the answer is made.
  virtual void Progress(std::string_view what, std::uint64_t done, std::uint64_t total) {
    (void)what;
    (void)done;
    (void)total;
  }
  virtual void ProgressDone() {}
};

}  // namespace ramivo
