/*
 * Loads and starts one add-on library, and later stops and frees it. LoadExDll switches to the
 * library's folder, loads it and lets StartLibrary call the start-up exports; UnloadExDll calls
 * StopDLL while the code is still mapped and then frees the module. A missing export does not fail
 * the load. Both methods check the module handle first, so repeating a call returns 0 without
 * touching the library.
 */
#include "sysinfo/ExInfoDll.h"

#include "core/LogForwarding.h"
#include "sysinfo/CurrentDirectory.h"
#include "veldrask/AddOn.h"

namespace {
const char kEquals78[] = "==============================================================================";

// Runs the three start-up exports of a freshly loaded library, each looked up anew.
void StartLibrary(CExInfoDll& dll) {
  FARPROC start = dll.module.Lookup("StartDLL");
  if (start != nullptr) {
    LogF("  StartDLL Entry Point : 0x%08X", Hex32(reinterpret_cast<const void*>(start)));
    Log("    CALL STARTDLL...");
    reinterpret_cast<PFN_StartDLL>(start)();
    Log("    RETURNED...");
  } else {
    Log("ERROR:Can not get entrypoint ; StartDLL");
  }
  FARPROC bind = dll.module.Lookup("SetCTEntryPoint");
  if (bind != nullptr) {
    // The module's own exported service functions, in the order of the add-on contract.
    reinterpret_cast<PFN_SetCTEntryPoint>(bind)(SMBIOSGetStaticInfo, SMBIOSGetStaticInfoHandle, SMBIOSGetVersion,
                                                WMIGetInfo, WMIGetVersion, GetOVDependInfo);
  } else {
    Log("ERROR:Can not get entrypoint ; SetCTEntryPoint");
  }
  FARPROC getVersion = dll.module.Lookup("GetExtDLLVersion");
  // Reset on each load, so the text of an earlier load does not survive when the export is
  // missing.
  dll.version = "0.0.0.0";
  if (getVersion != nullptr) {
    dll.version = reinterpret_cast<PFN_GetExtDLLVersion>(getVersion)();  // null gives ""
  } else {
    Log("ERROR:Can not get entrypoint ; GetExtDLLVersion");
  }
}

}  // namespace

int FindLastBackslash(const char* text) {
  int last = -1;
  for (int i = 0; text[i] != '\0'; ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(text[i]))) {
      if (text[i + 1] == '\0') break;  // a lead byte at the end has no second byte to skip
      // In code page 932 the bytes 0x83 0x5C form one character; skipping the second keeps it from
      // counting as a backslash.
      ++i;
    } else if (text[i] == '\\') {
      last = i;
    }
  }
  return last;
}

int CExInfoDll::LoadExDll() {
  if (module.IsLoaded()) return 0;
  CCurrentDirectoryScope directory;
  int p = FindLastBackslash(dllName);
  // "C:\Ext\a.dll" gives 6 and the folder "C:\Ext"; a bare file name gives -1 and leaves the
  // directory alone. The scope restores the old directory only after StartLibrary has run.
  if (p > 0) directory.SwitchTo(dllName.Left(p));
  Log(kEquals78);
  Log("                              LOAD EX. INFO DLL");
  LogF(" DLL NAME : %s", (const char*)dllName);
  DWORD error = module.Load(dllName);
  LogF("  HANDLE: 0x%08X", Hex32(module.Get()));
  int result = 0;
  if (error == ERROR_SUCCESS) {
    StartLibrary(*this);
    Log("  LOAD SUCCESS!!");
    result = 1;
  } else {
    LogF("Load Error:System Information DLL %s. CODE = %d", (const char*)dllName, static_cast<int>(error));
  }
  Log(kEquals78);
  return result;
}

int CExInfoDll::UnloadExDll() {
  if (!module.IsLoaded()) return 0;
  Log(kEquals78);
  Log("                              UNLOAD EX. INFO DLL");
  Log(dllName);
  LogF("    HANDLE = %d", static_cast<int>(reinterpret_cast<intptr_t>(module.Get())));
  // Tells whether StopDLL ran, not whether the free worked.
  int result = 0;
  FARPROC stop = module.Lookup("StopDLL");
  if (stop != nullptr) {
    Log("    CALL STOPDLL...");
    reinterpret_cast<PFN_StopDLL>(stop)();
    Log("    RETURNED...");
    result = 1;
  }
  Log("    TRY TO UNLOAD LIBRALY...");
  DWORD error = module.Free();
  if (error == ERROR_SUCCESS) {
    Log("    -> SUCCESS!");
  } else {
    CSystemErrorText text(error);
    LogF("    -> ERROR:CAN NOT UNLOAD DLL - 0x%08X(%d) %s", static_cast<unsigned>(error), static_cast<int>(error),
         text.Get());
    // Lets the next LoadExDll load and start the library again instead of returning 0 at its first
    // check.
    module.Forget();
  }
  Log("    RETURNED...");
  Log(kEquals78);
  return result;
}
