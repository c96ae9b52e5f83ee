// A full collection of the samples, pauses 0: the time of CHECK over all thirteen categories
// against the sum of the entries' own times in it (each entry procedure's call, timed by the
// parent entry from the module's lines around it). The figure before, against the same
// collection with SampleDevInfo linked to the printing and IP helper libraries as it was
// (bench_devinfo_linked stands in for it), in alternating runs, stays a line of context. It
// replaces the AddOnInfo key of the Wine prefix with the samples' registration and deletes it
// afterwards.
#include <stdio.h>
#include <string.h>

#include <string>

#include "bench/BenchFiles.h"
#include "bench/BenchModule.h"
#include "bench/BenchRegistry.h"
#include "bench/Figures.h"
#include "bench/Timing.h"

namespace {

const char kFigure[] = "full collection of the samples, CHECK / the entries' own times";
const char kFigureBefore[] = "full collection of the samples, CHECK";
const double kTarget = 1.5;
const uint32_t kAllCategories = 0x9FFF0000;
const int kRuns = 5;
// The module's lines around an entry procedure's call.
const char kCallLine[] = "    CALL PROCIDURE TO GET INFORMATION...";
const char kReturnedLine[] = "    RETURNED...";

// The time spent in entry procedures since the last Reset, as the log lines around the calls
// show it. Upward requests are answered with nothing, as before.
double g_callStart = 0;
double g_entrySeconds = 0;
int g_entries = 0;

int EntryTimingParent(CCommandPacket* request, CCommandPacket* reply) {
  if (strncmp(request->target, ZEP_TARGET_WRITELOG, ZEP_TARGET_SIZE) != 0) return 0;
  const char* text = reinterpret_cast<const char*>(request->value);
  if (strcmp(text, kCallLine) == 0) {
    g_callStart = NowSeconds();
  } else if (g_callStart != 0 && strcmp(text, kReturnedLine) == 0) {
    g_entrySeconds += NowSeconds() - g_callStart;
    g_callStart = 0;
    ++g_entries;
  }
  return 0;
}

struct CSampleCheck {
  double check = -1;    // CHECK; negative when it did not answer with a header
  double entries = 0;   // the entry procedures' calls in it
  int calls = 0;
};

// One CHECK of every category and the CLEAR after it.
CSampleCheck TimeCheck(CBenchModule& module) {
  CSampleCheck timing;
  g_callStart = 0;
  g_entrySeconds = 0;
  g_entries = 0;
  double start = NowSeconds();
  uintptr_t header = module.Command(ZEP_CMD_VELDRASK_CHECK, -1, kAllCategories);
  double took = NowSeconds() - start;
  module.Command(ZEP_CMD_VELDRASK_CLEAR);
  if (header != 0) timing.check = took;
  timing.entries = g_entrySeconds;
  timing.calls = g_entries;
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
