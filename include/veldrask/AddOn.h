// The add-on information library contract and the module's six exported service functions.
// Every function here uses the C calling convention (__cdecl). An add-on is built against
// include/ and the static libraries classlib and veldrask_sdk alone; it declares its own exports
// with veldrask/AddOnExports.h.
#pragma once

#include "classlib/StringArray.h"
#include "veldrask/SysInfoData.h"
#include "veldrask/SysInfoResult.h"

struct HINSTANCE__;
typedef struct HINSTANCE__* HINSTANCE;

// Service functions exported by VELDRASK.dll and handed to every add-on by SetCTEntryPoint.
// Each asks the core module MORLAPEX (GetOVDependInfo: OVSPMGR, relayed by MORLAPEX) through the
// host's parent entry, logs nothing and reports failure by a null pointer or 0. A null output
// pointer is skipped, never written through. They take no lock and may be called from several
// threads at once.
extern "C" {
// SMBIOS static information chosen by an 8-bit and a 16-bit selector (low bits used); the
// address MORLAPEX answers, or null.
void* __cdecl SMBIOSGetStaticInfo(unsigned int selector8, unsigned int selector16);
// SMBIOS static information chosen by a 16-bit structure handle (low bits used), or null.
void* __cdecl SMBIOSGetStaticInfoHandle(unsigned int handle);
// SMBIOS version: 1, and the two bytes set; 0, and the bytes untouched, on failure.
int __cdecl SMBIOSGetVersion(unsigned char* major, unsigned char* minor);
}
// These three are exported under C++ type-decorated names.
// A WMI query: first text, second text (null travels as empty), further texts (may be null).
// The record tree MORLAPEX answers (its lifetime is MORLAPEX's), or null.
CSysInfoData* __cdecl WMIGetInfo(const char* first, const char* second, CStringArray* further);
// Four WMI version numbers: 1 on success; 0, and all four are 0, on failure. instance is unused.
int __cdecl WMIGetVersion(int* v1, int* v2, int* v3, int* v4, HINSTANCE instance);
// Maker-dependent information from OVSPMGR: 1, result set and (text not null, size above 0) the
// reply text copied, at most size - 1 characters and a NUL; 0, nothing written, on failure.
int __cdecl GetOVDependInfo(unsigned long command, unsigned long subCode, unsigned long* result, char* text,
                            int size);

typedef void*(__cdecl* PFN_SMBIOSGetStaticInfo)(unsigned int selector8, unsigned int selector16);
typedef void*(__cdecl* PFN_SMBIOSGetStaticInfoHandle)(unsigned int handle);
typedef int(__cdecl* PFN_SMBIOSGetVersion)(unsigned char* major, unsigned char* minor);
typedef CSysInfoData*(__cdecl* PFN_WMIGetInfo)(const char* first, const char* second, CStringArray* further);
typedef int(__cdecl* PFN_WMIGetVersion)(int* v1, int* v2, int* v3, int* v4, HINSTANCE instance);
typedef int(__cdecl* PFN_GetOVDependInfo)(unsigned long command, unsigned long subCode, unsigned long* result,
                                          char* text, int size);

// The six service functions in the order SetCTEntryPoint hands them over; an add-on keeps them
// here between calls (every one null until the first SetCTEntryPoint).
struct AddOnServices {
  PFN_SMBIOSGetStaticInfo smbiosGetStaticInfo = nullptr;
  PFN_SMBIOSGetStaticInfoHandle smbiosGetStaticInfoHandle = nullptr;
  PFN_SMBIOSGetVersion smbiosGetVersion = nullptr;
  PFN_WMIGetInfo wmiGetInfo = nullptr;
  PFN_WMIGetVersion wmiGetVersion = nullptr;
  PFN_GetOVDependInfo getOVDependInfo = nullptr;
};

// Exports of an add-on library, looked up by these names after every load:
//   "StartDLL"          called first, right after the load; result ignored
//   "SetCTEntryPoint"   called second with the six service functions in this order
//   "GetExtDLLVersion"  called third; the library's version text (copied at once), or null
//   "StopDLL"           called before every release of the library
//   "<EntryName>"       one procedure per registered entry; a record, or null for no data.
//                       Records stay the library's: valid until its StopDLL is called.
// Any of the first three may be missing; the library still loads.
typedef void(__cdecl* PFN_StartDLL)(void);
typedef void(__cdecl* PFN_SetCTEntryPoint)(PFN_SMBIOSGetStaticInfo, PFN_SMBIOSGetStaticInfoHandle,
                                           PFN_SMBIOSGetVersion, PFN_WMIGetInfo, PFN_WMIGetVersion,
                                           PFN_GetOVDependInfo);
typedef const char*(__cdecl* PFN_GetExtDLLVersion)(void);
typedef void(__cdecl* PFN_StopDLL)(void);
typedef CSysInfoData*(__cdecl* ExInfoProc)(void);
