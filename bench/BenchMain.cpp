// veldrask-bench: measures the module against floors taken in the same run and exits non-zero
// when a figure misses its target. --quick runs every figure in a fraction of the time.
#include <stdio.h>
#include <string.h>

#include "bench/BenchRegistry.h"
#include "bench/Figures.h"

int main(int argc, char** argv) {
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else {
      fprintf(stderr, "usage: veldrask-bench [--quick]\n");
      return 2;
    }
  }
  CKeptAddOnInfo keptRegistration;
  CFigureReport report;
  RunRoutingFigures(report, quick);
  RunInitFigure(report, quick);
  RunServiceFigure(report, quick);
  RunCollectionFigures(report, quick);
  RunRecordCostFigures(report, quick);
  RunReleaseFigures(report, quick);
  RunSampleFigure(report, quick);
  RunHostFigures(report, quick);
  RunBigTreeFigures(report, quick);
  RunDumpFigures(report, quick);
  RunAgentFigures(report, quick);
  printf("%d figure(s), %s\n", report.Count(), report.AllMet() ? "all targets met" : "targets missed");
  return report.AllMet() ? 0 : 1;
}
