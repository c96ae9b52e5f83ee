// Timing with QueryPerformanceCounter. A figure is a ratio of two timings taken in the same run,
// in alternating rounds, each timing the best of its rounds: interference from the rest of the
// machine only ever makes a round slower, so the best round is the closest to the true cost.
#pragma once

#include "veldrask/win32/WinApi.h"

// Seconds on the performance counter.
double NowSeconds();

// Seconds that one call of batch(n) takes, the best of rounds.
template <class Batch>
double BestOf(int rounds, Batch&& batch) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    double start = NowSeconds();
    batch();
    double took = NowSeconds() - start;
    if (took < best) best = took;
  }
  return best;
}

struct CComparison {
  double floorSeconds = 1e300;    // best round of the floor
  double subjectSeconds = 1e300;  // best round of the subject
  double Ratio() const { return subjectSeconds / floorSeconds; }
};

// Times floor() and subject() in alternating rounds (the order swapped every round) and keeps
// the best round of each. Both are batches of the same number of operations.
template <class Floor, class Subject>
CComparison CompareBestOf(int rounds, Floor&& floor, Subject&& subject) {
  CComparison c;
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 2; ++k) {
      bool floorNow = (r + k) % 2 == 0;
      double start = NowSeconds();
      if (floorNow) floor(); else subject();
      double took = NowSeconds() - start;
      double& best = floorNow ? c.floorSeconds : c.subjectSeconds;
      if (took < best) best = took;
    }
  }
  return c;
}
