// A full collection of the samples, pauses 0: the time of CHECK over all thirteen categories,
// against the same collection with SampleDevInfo linked to the printing and IP helper libraries
// as it was (bench_devinfo_linked stands in for it), in alternating runs. It replaces the
// AddOnInfo key of the Wine prefix with the samples' registration and deletes it afterwards.
#include <stdio.h>

#include <string>

#include "bench/BenchFiles.h"
#include "bench/BenchModule.h"
#include "bench/BenchRegistry.h"
#include "bench/Figures.h"
#include "bench/Timing.h"

namespace {

const char kFigure[] = "full collection of the samples, CHECK";
const uint32_t kAllCategories = 0x9FFF0000;
const int kRuns = 5;

// One CHECK of every category and the CLEAR after it; the seconds CHECK took, or a negative
// value when it did not answer with a header.
double TimeCheck(CBenchModule& module) {
  double start = NowSeconds();
  uintptr_t header = module.Command(ZEP_CMD_VELDRASK_CHECK, -1, kAllCategories);
  double took = NowSeconds() - start;
  module.Command(ZEP_CMD_VELDRASK_CLEAR);
  return header != 0 ? took : -1;
}

std::string Ms(double seconds) {
  char text[32];
  snprintf(text, sizeof(text), "%.1f ms", seconds * 1e3);
  return text;
}

}  // namespace

int RunSampleFigure(CFigureReport& report, bool quick) {
  CBenchModule module;
  if (!module.IsLoaded()) {
    report.Failed(kFigure, "VELDRASK.dll does not load");
    return 1;
  }
  const std::string linked = BinDir() + "bench_devinfo_linked.dll";
  double now = 1e30;
  double before = 1e30;
  for (int run = 0; run < (quick ? 2 : kRuns); ++run) {
    for (int k = 0; k < 2; ++k) {
      bool asBefore = (run + k) % 2 == 1;
      if (!RegisterSamples(asBefore ? linked : std::string())) {
        report.Failed(kFigure, "samples.reg beside the bin folder does not read");
        return 1;
      }
      double took = TimeCheck(module);
      if (took < 0) {
        RemoveAddOnInfo();
        report.Failed(kFigure, "CHECK did not answer with a result header");
        return 1;
      }
      double& best = asBefore ? before : now;
      if (took < best) best = took;
    }
  }
  RemoveAddOnInfo();
  report.Figure(kFigure, Ms(now), "< " + Ms(before) + ", the same with SampleDevInfo linking the printing and IP "
                                                      "helper libraries as before", now < before);
  return 1;
}
