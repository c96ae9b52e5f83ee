// The four fixed exports of an add-on library. The module calls StartDLL, SetCTEntryPoint and
// GetExtDLLVersion after every load and StopDLL before every release; the entry procedures run
// in between.
#include "common/AddOnServices.h"
#include "common/KeptResults.h"

namespace {
AddOnServices g_services = {};
}  // namespace

const AddOnServices& Services() { return g_services; }

extern "C" {

// Nothing to prepare: every entry gathers its information when it is called.
void StartDLL(void) {}

void SetCTEntryPoint(PFN_SMBIOSGetStaticInfo smbiosGetStaticInfo, PFN_SMBIOSGetStaticInfoHandle smbiosGetStaticInfoHandle,
                     PFN_SMBIOSGetVersion smbiosGetVersion, PFN_WMIGetInfo wmiGetInfo, PFN_WMIGetVersion wmiGetVersion,
                     PFN_GetOVDependInfo getOVDependInfo) {
  g_services = {smbiosGetStaticInfo, smbiosGetStaticInfoHandle, smbiosGetVersion,
                wmiGetInfo,          wmiGetVersion,             getOVDependInfo};
}

// The module copies the text at once; a literal keeps it valid in any case.
const char* GetExtDLLVersion(void) { return VELDRASK_ADDON_VERSION; }

// The module has linked or copied every record by now: release them all.
void StopDLL(void) { ReleaseKeptResults(); }

}  // extern "C"
