// A full collection of the samples, pauses 0: the time of CHECK over all thirteen categories
// against the sum of the entries' own times in it (each entry procedure's call, timed by the
// parent entry from the module's lines around it). The figure before, against the same
// collection with SampleDevInfo linked to the printing and IP helper libraries as it was
// (bench_devinfo_linked stands in for it), in alternating runs, stays a line of context. It
// replaces the AddOnInfo key of the Wine prefix with the samples' registration and deletes it
// afterwards.
#include <stdio.h>

#include <string>

#include "bench/BenchFiles.h"
#include "bench/BenchModule.h"
#include "bench/BenchRegistry.h"
#include "bench/EntryTiming.h"
#include "bench/Figures.h"
#include "bench/Timing.h"

namespace {

const char kFigure[] = "full collection of the samples, CHECK / the entries' own times";
const char kFigureBefore[] = "full collection of the samples, CHECK";
const double kTarget = 1.5;
const uint32_t kAllCategories = 0x9FFF0000;
const int kRuns = 5;

struct CSampleCheck {
  double check = -1;    // CHECK; negative when it did not answer with a header
  double entries = 0;   // the entry procedures' calls in it
  int calls = 0;
};

// One CHECK of every category and the CLEAR after it.
CSampleCheck TimeCheck(CBenchModule& module) {
  CSampleCheck timing;
  ResetEntryTiming();
  double start = NowSeconds();
  uintptr_t header = module.Command(ZEP_CMD_VELDRASK_CHECK, -1, kAllCategories);
  double took = NowSeconds() - start;
  timing.entries = EntryTiming().entrySeconds;
  timing.calls = EntryTiming().entries;
  module.Command(ZEP_CMD_VELDRASK_CLEAR);
  if (header != 0) timing.check = took;
  return timing;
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
  module.Command(ZEP_CMD_SET_PENTRY, 0, reinterpret_cast<uintptr_t>(&EntryTimingParent));
  const std::string linked = BinDir() + "bench_devinfo_linked.dll";
  CSampleCheck now, before;
  for (int run = 0; run < (quick ? 2 : kRuns); ++run) {
    for (int k = 0; k < 2; ++k) {
      bool asBefore = (run + k) % 2 == 1;
      if (!RegisterSamples(asBefore ? linked : std::string())) {
        report.Failed(kFigure, "samples.reg beside the bin folder does not read");
        return 1;
      }
      CSampleCheck took = TimeCheck(module);
      if (took.check < 0 || took.entries <= 0) {
        RemoveAddOnInfo();
        report.Failed(kFigure, "CHECK did not answer with a result header after calling the entries");
        return 1;
      }
      // The best round of each: the fastest CHECK, with the entries' time in it.
      CSampleCheck& best = asBefore ? before : now;
      if (best.check < 0 || took.check < best.check) best = took;
    }
  }
  RemoveAddOnInfo();
  report.Note(std::string(kFigure) + ": CHECK " + Ms(now.check) + ", the " + std::to_string(now.calls) +
              " entries' own calls " + Ms(now.entries));
  report.AtMost(kFigure, now.check / now.entries, kTarget);
  report.Note("the figure before, " + std::string(kFigureBefore) + ": " + Ms(now.check) + " (target was < " +
              Ms(before.check) + ", the same with SampleDevInfo linking the printing and IP helper libraries as "
              "before)");
  return 1;
}
