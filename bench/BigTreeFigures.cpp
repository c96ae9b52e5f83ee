// A collection of 1,000,000 items of 5 children each (6,000,000 records; 200,000 items with
// --quick) through veldrask-host, as a user runs it, with the module in a worker process and in
// one process: each must end with exit code 0; the peak memory of the host and of its worker is
// reported. The items come from the benchmark's add-on, released after use, so that the module
// copies every record. It replaces the AddOnInfo key of the Wine prefix and deletes it afterwards.
#include <stdio.h>

#include <string>

#include "bench/BenchCollection.h"
#include "bench/BenchProcess.h"
#include "bench/BenchRegistry.h"
#include "bench/Figures.h"

namespace {

const int kItems = 1000000;
const int kQuickItems = 200000;
const int kChildren = 5;

double Mb(SIZE_T bytes) { return static_cast<double>(bytes) / 1e6; }

}  // namespace

int RunBigTreeFigures(CFigureReport& report, bool quick) {
  const int items = quick ? kQuickItems : kItems;
  RegisterBenchLibrary(kCopiedScenario.category, "GetTrees");
  SetBenchChildren(kChildren);
  SetEnvironmentVariableA("VELDRASK_BENCH_RECORDS", std::to_string(items).c_str());
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
  const std::string collect = Host() + " collect --categories " + kCopiedScenario.category +
                              " --format archive --output NUL --quiet";
  for (bool inProcess : {false, true}) {
    ProcessRun run = RunProcess(collect + (inProcess ? " --in-process" : ""), 20);
    char figure[200];
    snprintf(figure, sizeof(figure), "collection of %d items with %d children each (%d records) through veldrask-host, %s",
             items, kChildren, items * (kChildren + 1), inProcess ? "in one process" : "worker");
    char measured[160];
    if (inProcess) {
      snprintf(measured, sizeof(measured), "exit code %lu, %.1f s, peak %.0f MB", static_cast<unsigned long>(run.exitCode),
               run.seconds, Mb(run.peakBytes));
    } else {
      snprintf(measured, sizeof(measured), "exit code %lu, %.1f s, peak %.0f MB host, %.0f MB worker",
               static_cast<unsigned long>(run.exitCode), run.seconds, Mb(run.peakBytes), Mb(run.childPeakBytes));
    }
    report.Figure(figure, measured, "exit code 0", run.exitCode == 0);
  }
  SetEnvironmentVariableA("VELDRASK_BENCH_RECORDS", nullptr);
  SetEnvironmentVariableA("VELDRASK_BENCH_CHILDREN", nullptr);
  RemoveAddOnInfo();
  return 2;
}
