// SampleDevInfo as it was linked before its printer and network entries loaded the printing and
// IP helper libraries themselves. This library imports SampleDevInfo.dll, winspool.drv and
// iphlpapi.dll, so that every load of it loads and sets up all three, and passes each export on
// to SampleDevInfo. The benchmark registers it in SampleDevInfo's place to time a collection as
// it was.
#include "veldrask/win32/WinApi.h"

#include <iphlpapi.h>
#include <winspool.h>

// SampleDevInfo's exports; records pass through untouched.
extern "C" {
__declspec(dllimport) void __cdecl StartDLL(void);
__declspec(dllimport) void __cdecl SetCTEntryPoint(void*, void*, void*, void*, void*, void*);
__declspec(dllimport) const char* __cdecl GetExtDLLVersion(void);
__declspec(dllimport) void __cdecl StopDLL(void);
__declspec(dllimport) void* __cdecl GetPrinterInfo(void);
__declspec(dllimport) void* __cdecl GetDiskInfo(void);
__declspec(dllimport) void* __cdecl GetDisplayInfo(void);
__declspec(dllimport) void* __cdecl GetNetworkInfo(void);
__declspec(dllimport) void* __cdecl GetModemInfo(void);
}

namespace {
// A function of each library, referenced so that the linker keeps them as imports.
const void* volatile g_linkedLibraries[2];
}  // namespace

extern "C" {

void __cdecl LinkedStartDLL(void) {
  g_linkedLibraries[0] = reinterpret_cast<const void*>(&EnumPrintersA);
  g_linkedLibraries[1] = reinterpret_cast<const void*>(&GetAdaptersInfo);
  StartDLL();
}

void __cdecl LinkedSetCTEntryPoint(void* a, void* b, void* c, void* d, void* e, void* f) {
  SetCTEntryPoint(a, b, c, d, e, f);
}

const char* __cdecl LinkedGetExtDLLVersion(void) { return GetExtDLLVersion(); }
void __cdecl LinkedStopDLL(void) { StopDLL(); }
void* __cdecl LinkedGetPrinterInfo(void) { return GetPrinterInfo(); }
void* __cdecl LinkedGetDiskInfo(void) { return GetDiskInfo(); }
void* __cdecl LinkedGetDisplayInfo(void) { return GetDisplayInfo(); }
void* __cdecl LinkedGetNetworkInfo(void) { return GetNetworkInfo(); }
void* __cdecl LinkedGetModemInfo(void) { return GetModemInfo(); }
}
