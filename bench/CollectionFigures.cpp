// Collection figures: time of collections of 10,000 to 1,000,000 records (1,000 to 100,000 in a
// quick run) of one ENUM entry, with the library kept loaded and released after use (every
// record copied), the cost of releasing the copies, and the heap over CHECK/CLEAR cycles; the
// ratio of the two largest sizes is a line of context. It
// replaces the AddOnInfo key of the Wine prefix it runs in, so it must not run alongside the
// tests.
#include <stdio.h>

#include <string>

#include "bench/BenchCollection.h"
#include "bench/BenchFiles.h"
#include "bench/BenchRegistry.h"
#include "bench/Figures.h"
#include "bench/Timing.h"
#include "support/HeapUsage.h"
#include "veldrask/win32/WinApi.h"

namespace {
const int kRuns = 3;                // each collection figure is the best of this many runs
const int kCycleRecords = 100;      // records per cycle
const int kTreeRecords = 10000;     // copies with one child each
const int kDebugStringCalls = 10000;
const double kMaxRatio = 11.0;      // 1,000,000 records against 100,000

double NsPer(double seconds, int count) { return seconds * 1e9 / count; }

std::string Fixed(double value, int decimals) {
  char text[32];
  snprintf(text, sizeof(text), "%.*f", decimals, value);
  return text;
}

// Collection and release times of each size, and the ratio target; the clear time per record
// of the largest size. Every run collects every size once, so that a busy spell of the machine
// slows all sizes alike instead of one of them.
void RunScenario(CFigureReport& report, CBenchModule& module, const CScenario& scenario, const int (&sizes)[3],
                 double* clearNsPerRecord) {
  RegisterBenchLibrary(scenario.category, "GetRecords");
  CCollectionTiming best[3];
  for (int run = 0; run < kRuns; ++run) {
    for (int k = 0; k < 3; ++k) {
      CCollectionTiming timing;
      if (!Collect(module, scenario, sizes[k], &timing)) {
        report.Failed("collection time ratio, " + std::string(scenario.label), "the chain came out wrong");
        return;
      }
      if (timing.check < best[k].check) best[k].check = timing.check;
      if (timing.clear < best[k].clear) best[k].clear = timing.clear;
    }
  }
  for (int k = 0; k < 3; ++k) {
    printf("collection of %d records, %s: %.1f ms (%.0f ns per record)\n", sizes[k], scenario.label,
           best[k].check * 1e3, NsPer(best[k].check, sizes[k]));
    printf("CLEAR after %d records, %s: %.1f ms (%.0f ns per record; %s)\n", sizes[k], scenario.label,
           best[k].clear * 1e3, NsPer(best[k].clear, sizes[k]), scenario.released);
  }
  *clearNsPerRecord = NsPer(best[2].clear, sizes[2]);
  // Most of a collection's time is the add-on building its records: the module's own cost per
  // record is the figure of RecordCostFigures.cpp.
  double ratio = best[2].check / best[1].check;
  report.Note("the figure before, collection time ratio " + std::to_string(sizes[2]) + "/" + std::to_string(sizes[1]) +
              " records, " + scenario.label + ": " + Fixed(ratio, 2) + " (target was < " + Fixed(kMaxRatio, 0) + ")");
}

// Releasing copies whose records have one child each, nobody listening to debug strings; and
// what each of the trace's pieces costs when it is written with nobody listening.
void ReportOneChildRelease(CBenchModule& module, double leafClearNs) {
  RegisterBenchLibrary(kCopiedScenario.category, "GetTrees");
  SetBenchChildren(1);
  CCollectionTiming best;
  if (!BestCollection(module, kCopiedScenario, kTreeRecords, kRuns, &best)) return;
  double treeNs = NsPer(best.clear, kTreeRecords);
  printf("CLEAR after %d copies with one child each: %.1f ms (%.0f ns per copy, %.0f ns more than a leaf copy)\n",
         kTreeRecords, best.clear * 1e3, treeNs, treeNs - leafClearNs);
  double start = NowSeconds();
  for (int k = 0; k < kDebugStringCalls; ++k) OutputDebugStringA("x");
  printf("OutputDebugStringA with nobody listening: %.0f ns per call (7 calls for each child, when the trace was "
         "written whether anybody listened or not)\n",
         NsPer(NowSeconds() - start, kDebugStringCalls));
}

// Heap after the first and the last of cycles CHECK/CLEAR cycles with copied records.
void ReportCycleMemory(CFigureReport& report, CBenchModule& module, int cycles) {
  RegisterBenchLibrary(kCopiedScenario.category, "GetRecords");
  CCollectionTiming timing;
  size_t beforeFresh = UsedHeapBytes();
  for (int k = 0; k < 10; ++k) Collect(module, kCopiedScenario, kCycleRecords, &timing);
  size_t afterFresh = UsedHeapBytes();
  printf("heap left behind per cycle when every cycle loads the add-on afresh: %.0f bytes "
         "(%d loads per cycle; the shared C++ runtime stays loaded)\n",
         static_cast<double>(afterFresh - beforeFresh) / 10, 2);

  HMODULE held = LoadLibraryA((BinDir() + "bench_addon.dll").c_str());
  bool ok = Collect(module, kCopiedScenario, kCycleRecords, &timing);
  size_t afterFirst = UsedHeapBytes();
  for (int k = 1; k < cycles && ok; ++k) ok = Collect(module, kCopiedScenario, kCycleRecords, &timing);
  size_t afterLast = UsedHeapBytes();
  if (held) FreeLibrary(held);
  long long growth = static_cast<long long>(afterLast) - static_cast<long long>(afterFirst);
  report.Figure("CHECK/CLEAR heap growth from cycle 1 to cycle " + std::to_string(cycles) + " (" +
                    std::to_string(kCycleRecords) + " copied records each, add-on held)",
                std::to_string(growth) + " bytes", "0 bytes", ok && growth == 0);
}

}  // namespace

int RunCollectionFigures(CFigureReport& report, bool quick) {
  CBenchModule module;
  if (!module.IsLoaded()) {
    report.Failed("collection figures", "VELDRASK.dll does not load");
    return 1;
  }
  const int kFullSizes[3] = {10000, 100000, 1000000};
  const int kQuickSizes[3] = {1000, 10000, 100000};
  const int (&sizes)[3] = quick ? kQuickSizes : kFullSizes;
  printf("collection: pauses 0 ms, best of %d runs, add-on library held by the benchmark so that loading it "
         "costs only a reference count\n", kRuns);
  int before = report.Count();
  ReportCycleMemory(report, module, quick ? 100 : 1000);
  HMODULE held = LoadLibraryA((BinDir() + "bench_addon.dll").c_str());
  double keptClearNs = 0;
  double copiedClearNs = 0;
  RunScenario(report, module, kKeptScenario, sizes, &keptClearNs);
  RunScenario(report, module, kCopiedScenario, sizes, &copiedClearNs);
  ReportOneChildRelease(module, copiedClearNs);
  if (held) FreeLibrary(held);
  RemoveAddOnInfo();
  return report.Count() - before;
}
