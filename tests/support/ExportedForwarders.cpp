/*
 * Fills the inherited service pointers by looking up each export in the loaded module, and reports
 * whether the set is complete.
 */
#include "support/ExportedForwarders.h"

// The decorated name encodes the parameter types, here two const char* and a CStringArray*, so
// changing the signature changes the export name and this lookup then yields null.
const char kWMIGetInfoExport[] = "_Z10WMIGetInfoPKcS0_P12CStringArray";
const char kWMIGetVersionExport[] = "_Z13WMIGetVersionPiS_S_S_P11HINSTANCE__";
const char kGetOVDependInfoExport[] = "_Z15GetOVDependInfommPmPci";

ExportedForwarders::ExportedForwarders(const CModuleUnderTest& module) {
  smbiosGetStaticInfo = reinterpret_cast<PFN_SMBIOSGetStaticInfo>(module.Proc("SMBIOSGetStaticInfo"));
  smbiosGetStaticInfoHandle = reinterpret_cast<PFN_SMBIOSGetStaticInfoHandle>(module.Proc("SMBIOSGetStaticInfoHandle"));
  smbiosGetVersion = reinterpret_cast<PFN_SMBIOSGetVersion>(module.Proc("SMBIOSGetVersion"));
  wmiGetInfo = reinterpret_cast<PFN_WMIGetInfo>(module.Proc(kWMIGetInfoExport));
  wmiGetVersion = reinterpret_cast<PFN_WMIGetVersion>(module.Proc(kWMIGetVersionExport));
  getOVDependInfo = reinterpret_cast<PFN_GetOVDependInfo>(module.Proc(kGetOVDependInfoExport));
}

// A single null pointer makes the result false.
bool ExportedForwarders::AllFound() const {
  return smbiosGetStaticInfo && smbiosGetStaticInfoHandle && smbiosGetVersion && wmiGetInfo && wmiGetVersion &&
         getOVDependInfo;
}
