// Figures of veldrask-host as a user runs it, whole process each:
// - a full collection of the samples (pauses 0) with the module in a worker process, against
//   the same collection in one process (--in-process) plus one empty process started the same
//   way (what the worker process adds at the least), in rounds that move the order on; the ratio
//   against the collection in one process alone stays a line of context, and so does the ratio
//   against the collection in one process plus the host program itself started and refused;
// - dump of a valid archive whose one record chain is 12,000,000 records deep (2,000,000 with
//   --quick): it must end with exit code 0 and its peak memory (sampled while it runs) must stay
//   within 3 times the archive's size.
// It replaces the AddOnInfo key of the Wine prefix with the samples' registration and deletes it
// afterwards, and writes the deep archive to the temporary folder, deleted afterwards.
#include <stdio.h>

#include <string>

#include "bench/BenchFiles.h"
#include "bench/BenchProcess.h"
#include "bench/BenchRegistry.h"
#include "bench/Figures.h"
#include "bench/Timing.h"
#include "host/cli/ExitCodes.h"

namespace {

const char kWorkerFigure[] =
    "full collection of the samples through veldrask-host, worker / (in-process + one empty process)";
const char kWorkerFigureBefore[] = "full collection of the samples through veldrask-host, worker / in-process";
const double kWorkerTarget = 1.05;
const double kWorkerTargetBefore = 1.15;
const double kDeepTarget = 3;
const unsigned kDeepRecords = 12000000;

void WorkerFigure(CFigureReport& report, bool quick) {
  if (!RegisterSamples(std::string())) {
    report.Failed(kWorkerFigure, "samples.reg beside the bin folder does not read");
    return;
  }
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
  // The last: the host program itself started the same way and ended at once (a worker's command
  // line without its handles is refused before anything is done), the start that a worker
  // process, the same program, cannot do without.
  const std::string commands[4] = {Host() + " collect --quiet", Host() + " collect --quiet --in-process",
                                   "\"" + BinDir() + "bench_empty_program.exe\"", Host() + " worker"};
  const DWORD expected[4] = {0, 0, 0, static_cast<DWORD>(kExitUsage)};
  double best[4] = {1e30, 1e30, 1e30, 1e30};  // worker, in one process, the empty program, the host alone
  bool ok = true;
  for (int round = 0; round < (quick ? 3 : 9); ++round) {
    for (int k = 0; k < 4; ++k) {
      int which = (round + k) % 4;
      ProcessRun run = RunProcess(commands[which], 0);
      ok = ok && run.exitCode == expected[which];
      if (run.seconds < best[which]) best[which] = run.seconds;
    }
  }
  RemoveAddOnInfo();
  if (!ok) {
    report.Failed(kWorkerFigure, "a collection, the empty program or the host alone did not end as it should");
    return;
  }
  char note[240];
  snprintf(note, sizeof(note),
           "  whole process each, best of rounds: worker %.1f ms, in one process %.1f ms, empty process %.1f ms, "
           "the host program alone %.1f ms",
           best[0] * 1e3, best[1] * 1e3, best[2] * 1e3, best[3] * 1e3);
  report.Note(note);
  report.AtMost(kWorkerFigure, best[0] / (best[1] + best[2]), kWorkerTarget);
  snprintf(note, sizeof(note), "  worker / (in-process + the host program alone): %.3f", best[0] / (best[1] + best[3]));
  report.Note(note);
  snprintf(note, sizeof(note), "the figure before, %s: %.3f (target was <= %.3f)", kWorkerFigureBefore,
           best[0] / best[1], kWorkerTargetBefore);
  report.Note(note);
}

void PutWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutString(std::string& out, const std::string& text) {
  out.push_back(static_cast<char>(text.size()));  // the texts here are all shorter than 255
  out += text;
}

// A version 1 archive of one category whose one record has one child, which has one, ... to the
// given depth. False when the file cannot be written.
bool WriteDeepArchive(const std::string& path, unsigned depth, double* bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::string chunk = "VLDKARCH";
  PutWord(chunk, 1);
  PutWord(chunk, 1);
  PutString(chunk, "Application");
  PutWord(chunk, 0x84000000u);
  PutWord(chunk, 1);
  *bytes = 0;
  bool ok = true;
  for (unsigned i = 0; i < depth && ok; ++i) {
    PutString(chunk, "level");
    PutString(chunk, std::to_string(i));
    PutWord(chunk, 0);
    PutWord(chunk, i + 1 < depth ? 1 : 0);
    if (chunk.size() > (1 << 20) || i + 1 == depth) {
      ok = fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
      *bytes += static_cast<double>(chunk.size());
      chunk.clear();
    }
  }
  return fclose(file) == 0 && ok;
}

void DeepFigure(CFigureReport& report, bool quick) {
  unsigned depth = quick ? kDeepRecords / 6 : kDeepRecords;
  const std::string kDeepFigure =
      "dump of an archive " + std::to_string(depth) + " records deep, peak memory / archive size";
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  std::string path = std::string(folder) + "veldrask-bench-deep.vla";
  double bytes = 0;
  if (!WriteDeepArchive(path, depth, &bytes)) {
    DeleteFileA(path.c_str());
    report.Failed(kDeepFigure, "the archive cannot be written to " + path);
    return;
  }
  const char* forms[] = {"tree", "json"};
  double worst = 0;
  bool ok = true;
  for (const char* form : forms) {
    ProcessRun run = RunProcess(Host() + " dump \"" + path + "\" --format " + form + " --output NUL", 20);
    ok = ok && run.exitCode == 0;
    char note[200];
    snprintf(note, sizeof(note), "  dump --format %s of %u records deep (%.0f MB): exit code %lu, %.1f s, peak %.0f MB",
             form, depth, bytes / 1e6, static_cast<unsigned long>(run.exitCode), run.seconds,
             static_cast<double>(run.peakBytes) / 1e6);
    report.Note(note);
    double ratio = static_cast<double>(run.peakBytes) / bytes;
    if (ratio > worst) worst = ratio;
  }
  DeleteFileA(path.c_str());
  if (!ok) {
    report.Failed(kDeepFigure, "a dump did not end with exit code 0");
    return;
  }
  report.AtMost(kDeepFigure, worst, kDeepTarget);
}

}  // namespace

int RunHostFigures(CFigureReport& report, bool quick) {
  WorkerFigure(report, quick);
  DeepFigure(report, quick);
  return 2;
}
