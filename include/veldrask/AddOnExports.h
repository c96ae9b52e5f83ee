// For an add-on library's own sources: declares the exports that the module looks up, so that
// their definitions are checked against the contract of veldrask/AddOn.h and exported under
// their plain names. An entry procedure is declared the same way:
//   VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetMyInformation(void);
// Records that an entry returns may be used, copied (Clone), archived and destroyed by other
// modules; a file that archives them must not throw (classlib/Exception.h).
#pragma once

#include "veldrask/AddOn.h"

#define VELDRASK_ADDON_EXPORT extern "C" __declspec(dllexport)

VELDRASK_ADDON_EXPORT void __cdecl StartDLL(void);
VELDRASK_ADDON_EXPORT void __cdecl SetCTEntryPoint(PFN_SMBIOSGetStaticInfo smbiosGetStaticInfo,
                                                   PFN_SMBIOSGetStaticInfoHandle smbiosGetStaticInfoHandle,
                                                   PFN_SMBIOSGetVersion smbiosGetVersion, PFN_WMIGetInfo wmiGetInfo,
                                                   PFN_WMIGetVersion wmiGetVersion,
                                                   PFN_GetOVDependInfo getOVDependInfo);
VELDRASK_ADDON_EXPORT const char* __cdecl GetExtDLLVersion(void);
VELDRASK_ADDON_EXPORT void __cdecl StopDLL(void);
