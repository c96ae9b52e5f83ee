// Soak: 10,000 CHECK and CLEAR cycles with pauses of 0 and two add-on libraries, one kept loaded
// and one released after use. The process's memory and handle count after the last cycle are
// within a small margin of those after the 10th.
//
// The test holds both libraries loaded, so that the module's loads and frees of them are
// reference counts and the cycles measure the module's own work (CollectionCyclesTest loads the
// libraries afresh). Every free TLS index is counted as well.
#include <gtest/gtest.h>

#include "veldrask/win32/WinApi.h"
// After the Windows definitions that it builds on.
#include <psapi.h>

#include "HardeningSupport.h"
#include "RuntimeUsage.h"
#include "fixtures/addons/FixtureProbe.h"
#include "support/RecordingParent.h"
#include "sysinfo/SysInfoTestSupport.h"

namespace {

const int kCycles = 10000;
const int kBaselineCycle = 10;
const SIZE_T kMemoryMargin = 512 * 1024;  // bytes of committed private memory
const DWORD kHandleMargin = 2;

struct Usage {
  SIZE_T committedBytes = 0;  // private memory committed
  DWORD handles = 0;
  DWORD freeTlsIndexes = 0;
};

// Handles open in the process. Wine 8 answers GetProcessHandleCount with 0, so there the handle
// values are probed one by one instead.
DWORD HandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) return count;
  DWORD flags = 0;
  for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

// PagefileUsage, the private memory committed (Wine leaves PrivateUsage 0).
Usage Measure() {
  Usage usage;
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  usage.committedBytes = counters.PagefileUsage;
  usage.handles = HandleCount();
  usage.freeTlsIndexes = MeasureRuntimeUsage().freeTlsIndexes;
  return usage;
}

// A parent entry that takes in log lines and answers nothing, keeping nothing.
int QuietParent(CCommandPacket*, CCommandPacket*) { return 0; }

TEST(Soak, CheckAndClearCyclesKeepMemoryAndHandles) {
  const std::string copied = AddOnPath("full");
  const std::string kept = TestBinDir() + "hard_addon.dll";
  HMODULE heldCopied = LoadLibraryA(copied.c_str());
  HMODULE heldKept = LoadLibraryA(kept.c_str());
  ASSERT_NE(heldCopied, nullptr);
  ASSERT_NE(heldKept, nullptr);
  CAddOnRegistry registry;
  registry.AddLibrary("COPIED", copied.c_str(), {{"Printer", "GetEnum3", "three records", "ENUM"}});
  registry.AddLibrary("KEPT", kept.c_str(), {{"EventLog", "HugeEnum", "fifty records", "ENUM"}});
  {
    CCollectingModule module;
    ProbeSetText("hard", "HugeRecords", "50");
    ASSERT_EQ(module.Module().SetParentEntry(&QuietParent), 0);
    Usage baseline;
    DWORD start = GetTickCount();
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
      int status = -1;
      SysInfoResult* header = module.CheckOld(0x80280000, &status);
      ASSERT_EQ(status, 0) << "cycle " << cycle;
      ASSERT_NE(header, nullptr) << "cycle " << cycle;
      ASSERT_EQ(Chain(header, 5).size(), 3u) << "cycle " << cycle;
      ASSERT_EQ(Chain(header, 3).size(), 50u) << "cycle " << cycle;
      ASSERT_EQ(module.Clear(), 0) << "cycle " << cycle;
      if (cycle == kBaselineCycle) baseline = Measure();
    }
    Usage last = Measure();
    printf("%d cycles in %lu ms; committed bytes %lu after cycle %d, %lu after the last; handles %lu, %lu\n", kCycles,
           static_cast<unsigned long>(GetTickCount() - start), static_cast<unsigned long>(baseline.committedBytes),
           kBaselineCycle, static_cast<unsigned long>(last.committedBytes), static_cast<unsigned long>(baseline.handles),
           static_cast<unsigned long>(last.handles));
    EXPECT_LE(last.committedBytes, baseline.committedBytes + kMemoryMargin);
    EXPECT_LE(last.handles, baseline.handles + kHandleMargin);
    EXPECT_EQ(last.freeTlsIndexes, baseline.freeTlsIndexes);
    ExpectVersionReply(module.Module());
  }
  FreeLibrary(heldKept);
  FreeLibrary(heldCopied);
}

}  // namespace
