// The add-on information library contract and the module's six exported service functions.
// Every function here uses the C default calling convention (__cdecl).
#pragma once

#include "classlib/StringArray.h"
#include "veldrask/SysInfoData.h"
#include "veldrask/SysInfoResult.h"

struct HINSTANCE__;
typedef struct HINSTANCE__* HINSTANCE;

// Service functions exported by VELDRASK.dll and handed to every add-on by SetCTEntryPoint.
// Each asks the core module MORLAPEX (or, for GetOVDependInfo, OVSPMGR) through the host's
// parent entry and reports failure by a null pointer or 0.
extern "C" {
// SMBIOS static information chosen by an 8-bit and a 16-bit selector (low bits used).
void* SMBIOSGetStaticInfo(unsigned int selector8, unsigned int selector16);
// SMBIOS static information chosen by a 16-bit structure handle.
void* SMBIOSGetStaticInfoHandle(unsigned int handle);
// SMBIOS version; 1 on success, the bytes untouched on failure.
int SMBIOSGetVersion(unsigned char* major, unsigned char* minor);
}
// A WMI query: first text, second text, further texts (may be null); a record tree or null.
CSysInfoData* WMIGetInfo(const char* first, const char* second, CStringArray* further);
// Four WMI version numbers; all four are 0 after a failure. The instance is not used.
int WMIGetVersion(int* v1, int* v2, int* v3, int* v4, HINSTANCE instance);
// Maker-dependent information from OVSPMGR; text (size bytes, may be null) gets the reply text.
int GetOVDependInfo(unsigned long command, unsigned long subCode, unsigned long* result, char* text, int size);

typedef void* (*PFN_SMBIOSGetStaticInfo)(unsigned int selector8, unsigned int selector16);
typedef void* (*PFN_SMBIOSGetStaticInfoHandle)(unsigned int handle);
typedef int (*PFN_SMBIOSGetVersion)(unsigned char* major, unsigned char* minor);
typedef CSysInfoData* (*PFN_WMIGetInfo)(const char* first, const char* second, CStringArray* further);
typedef int (*PFN_WMIGetVersion)(int* v1, int* v2, int* v3, int* v4, HINSTANCE instance);
typedef int (*PFN_GetOVDependInfo)(unsigned long command, unsigned long subCode, unsigned long* result,
                                   char* text, int size);

// Exports of an add-on library, looked up by these names after every load:
//   "StartDLL"          called first, right after the load; result ignored
//   "SetCTEntryPoint"   called second with the six service functions in this order
//   "GetExtDLLVersion"  called third; the library's version text (copied at once), or null
//   "StopDLL"           called before every release of the library
//   "<EntryName>"       one procedure per registered entry; a record, or null for no data.
//                       Records stay the library's: valid until its StopDLL is called.
typedef void (*PFN_StartDLL)(void);
typedef void (*PFN_SetCTEntryPoint)(PFN_SMBIOSGetStaticInfo, PFN_SMBIOSGetStaticInfoHandle, PFN_SMBIOSGetVersion,
                                    PFN_WMIGetInfo, PFN_WMIGetVersion, PFN_GetOVDependInfo);
typedef const char* (*PFN_GetExtDLLVersion)(void);
typedef void (*PFN_StopDLL)(void);
typedef CSysInfoData* (*ExInfoProc)(void);
