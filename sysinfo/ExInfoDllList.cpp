#include "sysinfo/ExInfoDllList.h"

#include "core/LogForwarding.h"
#include "sysinfo/AddOnRegistry.h"

namespace {
const char kHyphens56[] = "--------------------------------------------------------";

void LogRegisteredLibrary(const CExInfoDll& dll) {
  Log(kHyphens56);
  LogF("  DLL Name    : %s", (const char*)dll.dllName);
  Log("\n");
  for (int k = 0; k < dll.entryNames.GetSize(); ++k) {
    LogF("  Entry Point : %s", (const char*)dll.entryNames[k]);
    LogF("  Description : %s", (const char*)dll.entryDescriptions[k]);
    LogF("  Order       : %s", (const char*)dll.entryOrders[k]);
    LogF("  Entry Type  : %s", (const char*)dll.entryTypes[k]);
  }
  Log(kHyphens56);
}

// Reads the library's subkey of root (closed again before the library is loaded); null when the
// subkey does not open.
CExInfoDll* ReadLibrary(const CRegistryKey& root, const char* name) {
  CRegistryKey libraryKey;
  if (libraryKey.Open(root.Get(), name, KEY_READ) != ERROR_SUCCESS) return nullptr;
  CExInfoDll* dll = new CExInfoDll;
  ReadExInfoDll(libraryKey, *dll);
  return dll;
}

// Lists the library in list when it loads, else destroys the record.
void RegisterLibrary(CExInfoDllList& list, CExInfoDll* dll) {
  LogRegisteredLibrary(*dll);
  if (dll->LoadExDll() != 1) {
    delete dll;
    return;
  }
  list.AddTail(dll);
  if (dll->unloadAfterUse) dll->UnloadExDll();
}

}  // namespace

void LoadExDLLs(CExInfoDllList& list) {
  Log("LoadExDLLs - START");
  CRegistryKey root;
  if (root.Open(HKEY_LOCAL_MACHINE, kAddOnInfoKeyPath, KEY_READ) == ERROR_SUCCESS) {
    char name[kAddOnRegistryBufferSize];
    for (DWORD index = 0;; ++index) {
      DWORD nameSize = kAddOnRegistryBufferSize;
      if (root.EnumKey(index, name, &nameSize) != ERROR_SUCCESS) break;
      CExInfoDll* dll = ReadLibrary(root, name);
      if (dll != nullptr) RegisterLibrary(list, dll);
    }
    root.Close();
  }
  Log("LoadExDLLs - END");
}

void UnloadExDlls(CExInfoDllList& list) {
  int n = 0;
  Log("UnloadExDlls.....");
  while (!list.IsEmpty()) {
    CExInfoDll* dll = static_cast<CExInfoDll*>(list.RemoveHead());
    ++n;
    LogF("Trying to unload %s", (const char*)dll->dllName);
    dll->UnloadExDll();
    delete dll;  // also when UnloadExDll reported 0: the record is never used again
  }
  LogF("Total %d DLL(s) was unloaded!", n);
}
