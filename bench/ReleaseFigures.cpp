// Release figures: records with five children each, released by CLEAR while nobody listens to
// debug strings against the same trees deleted with the trace compiled out; what one tree's
// release and the question whether anybody listens cost; a collection of 5,000 such records;
// and what a piece of the trace costs when a debug-string reader listens.
#include <stdio.h>

#include <string>
#include <vector>

#include "bench/BenchCollection.h"
#include "bench/BenchFiles.h"
#include "bench/BenchRegistry.h"
#include "bench/Figures.h"
#include "bench/Timing.h"
#include "sdk/DebugStringListener.h"
#include "sdk/RecordRelease.h"
#include "tools/DebugStringReaderProcess.h"
#include "veldrask/win32/WinApi.h"

namespace {

const char kFigure[] = "release of copied records with 5 children each, nobody listening / the same trees deleted "
                       "with the trace compiled out";
const int kChildren = 5;
const int kPiecesPerChild = 7;
const int kRuns = 3;

CSysInfoData* NewRecord(const char* name, const char* value) {
  CSysInfoData* record = new CSysInfoData;
  record->Set(name, value);
  return record;
}

// Trees of the shape and texts of the module's copies of the add-on's records.
std::vector<CSysInfoData*> MakeTrees(int count) {
  std::vector<CSysInfoData*> trees;
  trees.reserve(count);
  for (int i = 0; i < count; ++i) {
    CSysInfoData* record = NewRecord("record", "value");
    for (int k = 0; k < kChildren; ++k) record->children.AddTail(NewRecord("child", "value"));
    trees.push_back(record);
  }
  return trees;
}

// Seconds to release the trees, deleting each after its children were released as trace says.
double ReleaseTrees(const std::vector<CSysInfoData*>& trees, RecordTrace trace) {
  double start = NowSeconds();
  for (CSysInfoData* tree : trees) {
    ReleaseRecordChildren(tree, trace);
    delete tree;
  }
  return NowSeconds() - start;
}

double DeleteTrees(const std::vector<CSysInfoData*>& trees) {
  double start = NowSeconds();
  for (CSysInfoData* tree : trees) delete tree;
  return NowSeconds() - start;
}

double Micro(double seconds, int count) { return seconds * 1e6 / count; }

// CLEAR of records copies against deleting as many trees without the trace, in alternating runs.
void ReportClearRelease(CFigureReport& report, CBenchModule& module, int records) {
  const std::string figure = std::string(kFigure) + " (" + std::to_string(records) + " records)";
  CComparison c;
  for (int run = 0; run < kRuns; ++run) {
    double check = 0;
    if (!CheckRecords(module, kCopiedScenario, records, &check)) {
      report.Failed(figure, "the chain came out wrong");
      return;
    }
    double clear = TimeClear(module);
    if (clear < c.subjectSeconds) c.subjectSeconds = clear;
    double floor = ReleaseTrees(MakeTrees(records), RecordTrace::kNever);
    if (floor < c.floorSeconds) c.floorSeconds = floor;
  }
  char note[200];
  snprintf(note, sizeof(note), "%s: CLEAR %.1f ms (the items too), deleting the trees %.1f ms", kFigure,
           c.subjectSeconds * 1e3, c.floorSeconds * 1e3);
  report.Note(note);
  report.AtMost(figure, c.Ratio(), 1.5);
}

// One tree at a time, as an add-on releases its own records: delete asks once per tree.
void ReportTreeRelease(int trees, int questions) {
  double asked = DeleteTrees(MakeTrees(trees));
  double untraced = ReleaseTrees(MakeTrees(trees), RecordTrace::kNever);
  double start = NowSeconds();
  int heard = 0;
  for (int k = 0; k < questions; ++k) heard += CanDebugStringsBeHeard() ? 1 : 0;
  double question = NowSeconds() - start;
  printf("release of one record with %d children, nobody listening: delete %.2f us (asks once whether anybody "
         "listens), %.2f us with the trace compiled out; the question alone %.2f us%s\n",
         kChildren, Micro(asked, trees), Micro(untraced, trees), Micro(question, questions),
         heard > 0 ? " (somebody listens: the figures above do not hold)" : "");
}

// CHECK and CLEAR of 5,000 records with five children each, in both scenarios.
void ReportFiveThousand(CBenchModule& module) {
  const int records = 5000;
  double total[2] = {};
  const CScenario* scenarios[2] = {&kCopiedScenario, &kKeptScenario};
  for (int s = 0; s < 2; ++s) {
    RegisterBenchLibrary(scenarios[s]->category, "GetTrees");
    CCollectionTiming best;
    if (!BestCollection(module, *scenarios[s], records, kRuns, &best)) return;
    total[s] = best.check + best.clear;
  }
  printf("collection of %d records with %d children each, CHECK and CLEAR: %.1f ms %s, %.1f ms %s\n", records,
         kChildren, total[0] * 1e3, kCopiedScenario.label, total[1] * 1e3, kKeptScenario.label);
}

// CLEAR of records copies while a debug-string reader listens: the trace is written, and every
// piece goes to the reader.
void ReportListenedRelease(CBenchModule& module, int records) {
  RegisterBenchLibrary(kCopiedScenario.category, "GetTrees");
  double check = 0;
  if (!CheckRecords(module, kCopiedScenario, records, &check)) return;
  CDebugStringReaderProcess reader;
  if (!reader.IsListening()) {
    TimeClear(module);
    printf("release with a debug-string reader listening: not measured (%s)\n", reader.Failure().c_str());
    return;
  }
  double clear = TimeClear(module);
  std::vector<std::string> pieces;
  bool received = reader.Stop(&pieces);
  const size_t expected = static_cast<size_t>(records) * kChildren * kPiecesPerChild;
  printf("release of %d copies with %d children each, a debug-string reader listening: CLEAR %.1f ms, %.0f us per "
         "piece (%zu of %zu pieces received)\n",
         records, kChildren, clear * 1e3, Micro(clear, static_cast<int>(expected)), received ? pieces.size() : 0,
         expected);
}

}  // namespace

int RunReleaseFigures(CFigureReport& report, bool quick) {
  CBenchModule module;
  if (!module.IsLoaded()) {
    report.Failed(kFigure, "VELDRASK.dll does not load");
    return 1;
  }
  int before = report.Count();
  HMODULE held = LoadLibraryA((BinDir() + "bench_addon.dll").c_str());
  SetBenchChildren(kChildren);
  RegisterBenchLibrary(kCopiedScenario.category, "GetTrees");
  ReportClearRelease(report, module, quick ? 10000 : 100000);
  ReportTreeRelease(quick ? 1000 : 10000, quick ? 1000 : 10000);
  ReportFiveThousand(module);
  ReportListenedRelease(module, quick ? 20 : 100);
  SetBenchChildren(1);
  if (held) FreeLibrary(held);
  RemoveAddOnInfo();
  return report.Count() - before;
}
