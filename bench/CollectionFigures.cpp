// Collection figures: time of collections of 10,000 to 1,000,000 records (1,000 to 100,000 in a
// quick run) of one ENUM entry, with the library kept loaded and released after use (every
// record copied), the cost of releasing the copies, and the heap over CHECK/CLEAR cycles. It
// replaces the AddOnInfo key of the Wine prefix it runs in, so it must not run alongside the
// tests.
#include <stdio.h>

#include <string>

#include "bench/BenchFiles.h"
#include "bench/Figures.h"
#include "bench/Timing.h"
#include "support/HeapUsage.h"
#include "veldrask/CommandPacket.h"
#include "veldrask/SysInfoResult.h"
#include "veldrask/win32/WinApi.h"

namespace {
const char kAddOnInfoKey[] = "SOFTWARE\\ORVANE\\Sorvelin\\AddOnInfo";
const int kRuns = 3;                // each collection figure is the best of this many runs
const int kCycleRecords = 100;      // records per cycle
const int kTreeRecords = 10000;     // copies with one child each, for the debug-string trace cost
const int kDebugStringCalls = 100000;
const double kMaxRatio = 11.0;      // 1,000,000 records against 100,000

int Silent(CCommandPacket*, CCommandPacket*) { return 0; }

class CModule {
public:
  CModule() : m_handle(LoadLibraryA((BinDir() + "VELDRASK.dll").c_str())) {
    m_send = m_handle ? reinterpret_cast<ZEP_SENDCOMMAND>(GetProcAddress(m_handle, "SendCommand")) : nullptr;
  }
  ~CModule() {
    if (m_handle) FreeLibrary(m_handle);
  }
  bool IsLoaded() const { return m_send != nullptr; }
  uintptr_t Command(uint32_t command, int32_t status = 0, uintptr_t value = 0) {
    CCommandPacket request;
    CCommandPacket reply;
    FillPacket(&request, command, status, value, nullptr, 0, "VELDRASK");
    m_send(&request, &reply);
    return reply.value;
  }

private:
  HMODULE m_handle;
  ZEP_SENDCOMMAND m_send;
};

void SetString(HKEY key, const char* name, const std::string& value) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

// Makes the benchmark library the only registered add-on, with one ENUM entry.
void RegisterLibrary(const char* category, const char* entry) {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kAddOnInfoKey);
  HKEY library = nullptr;
  HKEY entryKey = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kAddOnInfoKey) + "\\BENCH").c_str(), 0, nullptr, 0,
                  KEY_ALL_ACCESS, nullptr, &library, nullptr);
  SetString(library, "DLLName", BinDir() + "bench_addon.dll");
  RegCreateKeyExA(library, "E00", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &entryKey, nullptr);
  SetString(entryKey, "EntryClass", category);
  SetString(entryKey, "EntryName", entry);
  SetString(entryKey, "EntryType", "ENUM");
  RegCloseKey(entryKey);
  RegCloseKey(library);
}

struct Scenario {
  const char* label;
  const char* released;  // what CLEAR releases
  const char* category;
  uint32_t mask;
  int chain;
};

struct Timing {
  double check;
  double clear;
};

// One CHECK of records records and the CLEAR after it; false when the chain came out wrong.
bool Collect(CModule& module, const Scenario& scenario, int records, Timing* timing) {
  SetEnvironmentVariableA("VELDRASK_BENCH_RECORDS", std::to_string(records).c_str());
  double start = NowSeconds();
  const SysInfoResult* header =
      reinterpret_cast<const SysInfoResult*>(module.Command(ZEP_CMD_VELDRASK_CHECK, -1, scenario.mask));
  double checked = NowSeconds();
  int count = 0;
  for (const SysInfoItem* item = header ? header->categories[scenario.chain] : nullptr; item; item = item->next) ++count;
  double counted = NowSeconds();
  module.Command(ZEP_CMD_VELDRASK_CLEAR);
  double cleared = NowSeconds();
  timing->check = checked - start;
  timing->clear = cleared - counted;
  if (count == records) return true;
  fprintf(stderr, "bench: %s: %d items for %d records\n", scenario.label, count, records);
  return false;
}

bool Best(CModule& module, const Scenario& scenario, int records, Timing* best) {
  best->check = best->clear = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    Timing timing;
    if (!Collect(module, scenario, records, &timing)) return false;
    if (timing.check < best->check) best->check = timing.check;
    if (timing.clear < best->clear) best->clear = timing.clear;
  }
  return true;
}

double NsPer(double seconds, int count) { return seconds * 1e9 / count; }

CFigureReport* g_report = nullptr;

// Prints a figure with a target and returns whether it was met.
bool Target(const std::string& figure, const std::string& measured, const std::string& target, bool met) {
  g_report->Figure(figure, measured, target, met);
  return met;
}

std::string Fixed(double value, int decimals) {
  char text[32];
  snprintf(text, sizeof(text), "%.*f", decimals, value);
  return text;
}

// Collection and release times of each size; the ratio target; the clear time per record of
// the largest size.
bool RunScenario(CModule& module, const Scenario& scenario, const int (&sizes)[3], double* clearNsPerRecord) {
  RegisterLibrary(scenario.category, "GetRecords");
  double check[3] = {};
  for (int k = 0; k < 3; ++k) {
    Timing best;
    if (!Best(module, scenario, sizes[k], &best)) return false;
    check[k] = best.check;
    printf("collection of %d records, %s: %.1f ms (%.0f ns per record)\n", sizes[k], scenario.label,
           best.check * 1e3, NsPer(best.check, sizes[k]));
    printf("CLEAR after %d records, %s: %.1f ms (%.0f ns per record; %s)\n", sizes[k], scenario.label,
           best.clear * 1e3, NsPer(best.clear, sizes[k]), scenario.released);
    *clearNsPerRecord = NsPer(best.clear, sizes[k]);
  }
  double ratio = check[2] / check[1];
  return Target("collection time ratio " + std::to_string(sizes[2]) + "/" + std::to_string(sizes[1]) + " records, " +
                    scenario.label,
                Fixed(ratio, 2), "< " + Fixed(kMaxRatio, 0), ratio < kMaxRatio);
}

// Releasing copies whose records have one child each: the destructor traces every child.
void ReportTraceCost(CModule& module, const Scenario& copied, double leafClearNs) {
  RegisterLibrary(copied.category, "GetTrees");
  Timing best;
  if (!Best(module, copied, kTreeRecords, &best)) return;
  double treeNs = NsPer(best.clear, kTreeRecords);
  printf("CLEAR after %d copies with one child each: %.1f ms (%.0f ns per copy, %.0f ns more than a leaf copy)\n",
         kTreeRecords, best.clear * 1e3, treeNs, treeNs - leafClearNs);
  double start = NowSeconds();
  for (int k = 0; k < kDebugStringCalls; ++k) OutputDebugStringA("x");
  printf("OutputDebugStringA: %.0f ns per call (7 calls for each child a record releases)\n",
         NsPer(NowSeconds() - start, kDebugStringCalls));
}

// Heap after the first and the last of cycles CHECK/CLEAR cycles with copied records.
bool ReportCycleMemory(CModule& module, const Scenario& copied, int cycles) {
  RegisterLibrary(copied.category, "GetRecords");
  Timing timing;
  size_t beforeFresh = UsedHeapBytes();
  for (int k = 0; k < 10; ++k) Collect(module, copied, kCycleRecords, &timing);
  size_t afterFresh = UsedHeapBytes();
  printf("heap left behind per cycle when every cycle loads the add-on afresh: %.0f bytes "
         "(%d loads per cycle; the shared C++ runtime stays loaded)\n",
         static_cast<double>(afterFresh - beforeFresh) / 10, 2);

  HMODULE held = LoadLibraryA((BinDir() + "bench_addon.dll").c_str());
  bool ok = Collect(module, copied, kCycleRecords, &timing);
  size_t afterFirst = UsedHeapBytes();
  for (int k = 1; k < cycles && ok; ++k) ok = Collect(module, copied, kCycleRecords, &timing);
  size_t afterLast = UsedHeapBytes();
  if (held) FreeLibrary(held);
  long long growth = static_cast<long long>(afterLast) - static_cast<long long>(afterFirst);
  return Target("CHECK/CLEAR heap growth from cycle 1 to cycle " + std::to_string(cycles) + " (" +
                    std::to_string(kCycleRecords) + " copied records each, add-on held)",
                std::to_string(growth) + " bytes", "0 bytes", ok && growth == 0);
}

}  // namespace

int RunCollectionFigures(CFigureReport& report, bool quick) {
  g_report = &report;
  SetEnvironmentVariableA("VELDRASK_PAUSE_MS", "0");
  CModule module;
  if (!module.IsLoaded()) {
    report.Failed("collection figures", "VELDRASK.dll does not load");
    return 1;
  }
  module.Command(ZEP_CMD_SET_PENTRY, 0, reinterpret_cast<uintptr_t>(&Silent));
  module.Command(ZEP_CMD_INIT);

  const Scenario kept = {"library kept loaded", "the items, and the add-on its own records", "EventLog",
                         0x80080000, 3};
  const Scenario copied = {"library released after use (records copied)", "the items and the copies", "Printer",
                           0x80200000, 5};
  const int kFullSizes[3] = {10000, 100000, 1000000};
  const int kQuickSizes[3] = {1000, 10000, 100000};
  const int (&sizes)[3] = quick ? kQuickSizes : kFullSizes;
  printf("collection: pauses 0 ms, best of %d runs, add-on library held by the benchmark so that loading it "
         "costs only a reference count\n", kRuns);
  int before = report.Count();
  ReportCycleMemory(module, copied, quick ? 100 : 1000);
  HMODULE held = LoadLibraryA((BinDir() + "bench_addon.dll").c_str());
  double keptClearNs = 0;
  double copiedClearNs = 0;
  RunScenario(module, kept, sizes, &keptClearNs);
  RunScenario(module, copied, sizes, &copiedClearNs);
  ReportTraceCost(module, copied, copiedClearNs);

  module.Command(ZEP_CMD_FIN);
  if (held) FreeLibrary(held);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kAddOnInfoKey);
  g_report = nullptr;
  return report.Count() - before;
}
