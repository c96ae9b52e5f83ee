// The six service forwarders called from 8 threads at once, against one thread, with a parent
// entry that answers at once: what the module adds must not serialise the threads. The figure
// is the module's scaling over the scaling of the same record work without it, both measured in
// the same rounds.
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "bench/BenchParent.h"
#include "bench/Figures.h"
#include "bench/Timing.h"
#include "veldrask/AddOn.h"
#include "veldrask/win32/ScopedHandle.h"

namespace {

const char kFigure[] = "service forwarders, 8-thread scaling / the same without the module";
const int kThreads = 8;

// One pass over the six forwarders; false when one of them failed.
bool CallAllSix(CStringArray* further) {
  unsigned char major = 0;
  unsigned char minor = 0;
  int v[4];
  unsigned long result = 0;
  char text[32];
  bool ok = SMBIOSGetStaticInfo(0x11, 0x2233) != nullptr;
  ok = SMBIOSGetStaticInfoHandle(0x44) != nullptr && ok;
  ok = SMBIOSGetVersion(&major, &minor) == 1 && ok;
  ok = WMIGetInfo("Win32_Processor", "Name", further) != nullptr && ok;
  ok = WMIGetVersion(&v[0], &v[1], &v[2], &v[3], nullptr) == 1 && ok;
  ok = GetOVDependInfo(1, 2, &result, text, sizeof(text)) == 1 && ok;
  return ok;
}

// The record work of one pass done by hand, without the module: for each call the request, the
// wrapper and the reply, and the entry called directly. Shows what the machine itself gives.
bool FloorPass(CStringArray*) {
  bool ok = true;
  for (int call = 0; call < 6; ++call) {
    CCommandPacket request;
    CCommandPacket wrapper;
    CCommandPacket reply;
    FillPacket(&request, ZEP_CMD_MORLAPEX_SMBIOS, 2, 0x112233, nullptr, 0, "MORLAPEX");
    FillPacket(&wrapper, ZEP_CMD_NONE, 0, reinterpret_cast<uintptr_t>(&request), nullptr, 0, ZEP_TARGET_PARENT);
    ok = BenchParentEntry(&wrapper, &reply) == 0 && reply.value == kBenchAnswerValue && ok;
  }
  return ok;
}

typedef bool (*PassFunction)(CStringArray* further);

struct CWorker {
  PassFunction pass = nullptr;
  int passes = 0;
  HANDLE start = nullptr;
  bool ok = true;
};

DWORD WINAPI RunWorker(void* argument) {
  CWorker* worker = static_cast<CWorker*>(argument);
  CStringArray further;
  further.Add("Caption");
  further.Add("Version");
  const int passes = worker->passes;
  bool ok = true;  // kept on this thread's stack: the workers' records share cache lines
  WaitForSingleObject(worker->start, INFINITE);
  for (int i = 0; i < passes; ++i) ok = worker->pass(&further) && ok;
  worker->ok = ok;
  return 0;
}

// Seconds for threads threads doing passes passes each, from a common start to the last end.
double RunThreads(PassFunction pass, int threads, int passes, bool* ok) {
  CScopedHandle start(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::vector<CWorker> workers(threads);
  std::vector<CScopedHandle> handles;
  for (CWorker& worker : workers) {
    worker.pass = pass;
    worker.passes = passes;
    worker.start = start.Get();
    handles.emplace_back(CreateThread(nullptr, 0, RunWorker, &worker, 0, nullptr));
  }
  Sleep(20);  // every thread is waiting at the start line
  double begin = NowSeconds();
  SetEvent(start.Get());
  for (CScopedHandle& handle : handles) WaitForSingleObject(handle.Get(), INFINITE);
  double took = NowSeconds() - begin;
  for (const CWorker& worker : workers) *ok = worker.ok && *ok;
  return took;
}

// Processors that this process may run on: those of its affinity mask (a run confined to fewer
// processors than the machine has counts those), else all of the machine's.
int UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  int count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    for (; process != 0; process &= process - 1) ++count;
  }
  if (count > 0) return count;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return static_cast<int>(info.dwNumberOfProcessors);
}

void KeepBest(double* best, double seconds) {
  if (seconds < *best) *best = seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int RunServiceFigure(CFigureReport& report, bool quick) {
  // Runs long enough that starting and joining the threads (calls into the Wine server) is a
  // small part of each, also of the floor's, whose passes are shorter.
  const int passes = quick ? 20000 : 100000;
  const int rounds = quick ? 9 : 21;
  InstallBenchParent();

  // Every round runs the module and the floor, on one thread and on eight, one right after the
  // other, so that the two scalings of a round meet the machine in the same state; the figure is
  // the median over the rounds of the module's scaling over the floor's. The times are the best
  // rounds.
  bool ok = true;
  CComparison module;
  CComparison floor;
  std::vector<double> relative;
  for (int r = 0; r < rounds; ++r) {
    double module1 = RunThreads(CallAllSix, 1, passes, &ok);
    double floor1 = RunThreads(FloorPass, 1, passes, &ok);
    double module8 = RunThreads(CallAllSix, kThreads, passes, &ok);
    double floor8 = RunThreads(FloorPass, kThreads, passes, &ok);
    KeepBest(&module.floorSeconds, module1);
    KeepBest(&floor.floorSeconds, floor1);
    KeepBest(&module.subjectSeconds, module8);
    KeepBest(&floor.subjectSeconds, floor8);
    relative.push_back((module1 / module8) / (floor1 / floor8));
  }
  if (!ok) {
    report.Failed(kFigure, "a forwarder did not return the parent entry's answer");
    return 1;
  }
  int cores = UsableProcessors();
  // Throughput of 8 threads over that of one, of the module and of the same record work without
  // it: the figure is the module's share of what the machine gives.
  double moduleScaling = kThreads / module.Ratio();
  double floorScaling = kThreads / floor.Ratio();
  char note[240];
  snprintf(note, sizeof(note),
           "%s: one thread %.0f ns per pass of six calls, %d threads %.0f ns per pass, %d usable processors; the "
           "module scales %.2f, the same record work without the module %.2f (best rounds)",
           kFigure, module.floorSeconds * 1e9 / passes, kThreads, module.subjectSeconds * 1e9 / (passes * kThreads),
           cores, moduleScaling, floorScaling);
  report.Note(note);
  int usable = cores < kThreads ? cores : kThreads;
  snprintf(note, sizeof(note), "the figure before, 8 threads / 1 thread: %.3f (target was >= %.3f, 0.75 of %d usable "
           "processors)", moduleScaling, 0.75 * usable, usable);
  report.Note(note);
  report.AtLeast(kFigure, Median(relative), 0.85);
  return 1;
}
