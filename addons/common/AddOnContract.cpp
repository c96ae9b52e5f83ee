// The four fixed exports of an add-on library. The module calls StartDLL, SetCTEntryPoint and
// GetExtDLLVersion after every load and StopDLL before every release; the entry procedures run
// in between.
#include "common/AddOnServices.h"
#include "common/KeptResults.h"
#include "veldrask/AddOnExports.h"

namespace {
AddOnServices g_services = {};
}  // namespace

const AddOnServices& Services() { return g_services; }

// Nothing to prepare: every entry gathers its information when it is called.
void __cdecl StartDLL(void) {}

void __cdecl SetCTEntryPoint(PFN_SMBIOSGetStaticInfo smbiosGetStaticInfo,
                             PFN_SMBIOSGetStaticInfoHandle smbiosGetStaticInfoHandle,
                             PFN_SMBIOSGetVersion smbiosGetVersion, PFN_WMIGetInfo wmiGetInfo,
                             PFN_WMIGetVersion wmiGetVersion, PFN_GetOVDependInfo getOVDependInfo) {
  g_services = {smbiosGetStaticInfo, smbiosGetStaticInfoHandle, smbiosGetVersion,
                wmiGetInfo,          wmiGetVersion,             getOVDependInfo};
}

// The module copies the text at once; a literal keeps it valid in any case.
const char* __cdecl GetExtDLLVersion(void) { return VELDRASK_ADDON_VERSION; }

// The module has linked or copied every record by now: release them all.
void __cdecl StopDLL(void) { ReleaseKeptResults(); }
