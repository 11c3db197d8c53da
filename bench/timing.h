// Timing shared by the benchmarks: a steady clock in milliseconds, and the minimum of
// repeated runs of a piece of work. Header-only, like family_generator.h.
#pragma once

#include <algorithm>
#include <chrono>

namespace ramivo::bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The minimum over `repeat` runs of `body`, in ms. Repetitions follow one another as a
// user's reruns do: the files of the one before stay in place, and nothing is synced.
template <typename F>
double MinMs(int repeat, F&& body) {
  double best = 1e300;
  for (int r = 0; r < repeat; ++r) {
    const auto start = Clock::now();
    body();
    best = std::min(best, Ms(Clock::now() - start));
  }
  return best;
}

}  // namespace ramivo::bench
