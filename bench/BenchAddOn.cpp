// The add-on library of the benchmark: one ENUM container of as many records as the process
// environment asks for (VELDRASK_BENCH_RECORDS), leaves or records with children
// (VELDRASK_BENCH_CHILDREN each, 1 when not set). Its records are freed without the destructor's
// debug-string trace, so that a reader that listens hears only the module's.
#include <stdlib.h>

#include "veldrask/AddOnExports.h"
#include "veldrask/win32/WinApi.h"

namespace {
CSysInfoData* g_container = nullptr;

int Requested(const char* variable, int fallback) {
  char text[16];
  DWORD n = GetEnvironmentVariableA(variable, text, sizeof(text));
  return n > 0 && n < sizeof(text) ? atoi(text) : fallback;
}

CSysInfoData* NewRecord(const char* name, const char* value) {
  CSysInfoData* record = new CSysInfoData;
  record->Set(name, value);
  return record;
}

CSysInfoData* MakeContainer(int children) {
  CSysInfoData* container = NewRecord("bench", "");
  for (int n = Requested("VELDRASK_BENCH_RECORDS", 0); n > 0; --n) {
    CSysInfoData* record = NewRecord("record", "value");
    for (int k = 0; k < children; ++k) record->children.AddTail(NewRecord("child", "value"));
    container->children.AddTail(record);
  }
  return container;
}

// Children first, so that no record has children left when it is destroyed.
void ReleaseQuietly(CSysInfoData* record) {
  while (!record->children.IsEmpty()) ReleaseQuietly(static_cast<CSysInfoData*>(record->children.RemoveHead()));
  delete record;
}

void ReleaseContainer() {
  if (g_container != nullptr) ReleaseQuietly(g_container);
  g_container = nullptr;
}
}  // namespace

VELDRASK_ADDON_EXPORT void __cdecl StartDLL(void) {}

VELDRASK_ADDON_EXPORT void __cdecl SetCTEntryPoint(PFN_SMBIOSGetStaticInfo, PFN_SMBIOSGetStaticInfoHandle,
                                                   PFN_SMBIOSGetVersion, PFN_WMIGetInfo, PFN_WMIGetVersion,
                                                   PFN_GetOVDependInfo) {}

VELDRASK_ADDON_EXPORT const char* __cdecl GetExtDLLVersion(void) { return "1.0.0.0"; }

VELDRASK_ADDON_EXPORT void __cdecl StopDLL(void) { ReleaseContainer(); }

VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetRecords(void) {
  ReleaseContainer();
  return g_container = MakeContainer(0);
}

VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetTrees(void) {
  ReleaseContainer();
  return g_container = MakeContainer(Requested("VELDRASK_BENCH_CHILDREN", 1));
}
