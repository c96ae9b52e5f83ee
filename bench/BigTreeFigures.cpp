// A collection of 1,000,000 items of 5 children each (6,000,000 records; 200,000 items with
// --quick) through veldrask-host, as a user runs it, with the module in a worker process and in
// one process: each must end with exit code 0; the peak memory of the host and of its worker is
// reported, and the host's peak with a worker against the size of the archive it wrote. The items
// come from the benchmark's add-on, released after use, so that the module copies every record.
// It replaces the AddOnInfo key of the Wine prefix and deletes it afterwards.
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
// The host holds the records it received once, as the archive's bytes, and little more.
const double kHostPeakTarget = 1.5;

double Mb(SIZE_T bytes) { return static_cast<double>(bytes) / 1e6; }

}  // namespace

int RunBigTreeFigures(CFigureReport& report, bool quick) {
  const int items = quick ? kQuickItems : kItems;
  RegisterBenchLibrary(kCopiedScenario.category, "GetTrees");
  SetBenchChildren(kChildren);
  SetEnvironmentVariableA("VELDRASK_BENCH_RECORDS", std::to_string(items).c_str());
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
  // The worker's collection is written to a file, so that the host's peak is seen beside the
  // size of what it holds: the archive.
  char temp[MAX_PATH];
  GetTempPathA(sizeof(temp), temp);
  const std::string archive = std::string(temp) + "veldrask-bench-" + std::to_string(GetCurrentProcessId()) + ".vla";
  const std::string collect = Host() + " collect --categories " + kCopiedScenario.category + " --format archive --quiet";
  for (bool inProcess : {false, true}) {
    std::string output = inProcess ? std::string("NUL") : "\"" + archive + "\"";
    ProcessRun run = RunProcess(collect + " --output " + output + (inProcess ? " --in-process" : ""), 20);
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
    if (inProcess) continue;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    bool written = GetFileAttributesExA(archive.c_str(), GetFileExInfoStandard, &data) != 0;
    double size = written ? static_cast<double>(data.nFileSizeLow) + 4294967296.0 * data.nFileSizeHigh : 0;
    DeleteFileA(archive.c_str());
    snprintf(figure, sizeof(figure), "collection of %d items with %d children each through veldrask-host, worker, "
             "host peak / archive size", items, kChildren);
    if (run.exitCode != 0 || size == 0) {
      report.Failed(figure, "the collection wrote no archive");
      continue;
    }
    snprintf(measured, sizeof(measured), "  host peak %.0f MB, archive %.0f MB", Mb(run.peakBytes), size / 1e6);
    report.Note(measured);
    report.AtMost(figure, static_cast<double>(run.peakBytes) / size, kHostPeakTarget);
  }
  SetEnvironmentVariableA("VELDRASK_BENCH_RECORDS", nullptr);
  SetEnvironmentVariableA("VELDRASK_BENCH_CHILDREN", nullptr);
  RemoveAddOnInfo();
  return 3;
}
