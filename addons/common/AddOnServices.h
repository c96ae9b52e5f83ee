// The module's six service functions, as SetCTEntryPoint handed them to this add-on library.
#pragma once

#include "veldrask/AddOn.h"

struct AddOnServices {
  PFN_SMBIOSGetStaticInfo smbiosGetStaticInfo;
  PFN_SMBIOSGetStaticInfoHandle smbiosGetStaticInfoHandle;
  PFN_SMBIOSGetVersion smbiosGetVersion;
  PFN_WMIGetInfo wmiGetInfo;
  PFN_WMIGetVersion wmiGetVersion;
  PFN_GetOVDependInfo getOVDependInfo;
};

// The addresses stored by the last SetCTEntryPoint; every one is null before the first call.
const AddOnServices& Services();
