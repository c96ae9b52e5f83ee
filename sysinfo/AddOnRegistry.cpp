#include "sysinfo/AddOnRegistry.h"

#include <string.h>

const char kAddOnInfoKeyPath[] = "SOFTWARE\\ORVANE\\Sorvelin\\AddOnInfo";

namespace {

// Categories whose libraries stay loaded from registration until UnloadExDlls.
const char* const kKeptCategories[] = {"SystemFile", "Registry", "EventLog", "CfgFile"};

// The value as text up to its first NUL, whatever its stored type. A value that is missing, or
// whose text with its terminator needs more than the buffer's 1024 bytes, gives the default;
// *read tells whether the value itself was taken.
CString ReadText(const CRegistryKey& key, const char* name, const char* fallback, bool* read = nullptr) {
  char buffer[kAddOnRegistryBufferSize];
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  bool ok = key.QueryValue(name, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS;
  if (ok && memchr(buffer, '\0', size) == nullptr) {
    ok = size < sizeof(buffer);  // stored without a terminator: room for one, or too long
    if (ok) buffer[size] = '\0';
  }
  if (read != nullptr) *read = ok;
  return ok ? CString(buffer) : CString(fallback);
}

bool IsKeptCategory(const CString& entryClass) {
  for (const char* kept : kKeptCategories) {
    if (entryClass == kept) return true;
  }
  return false;
}

void ReadEntry(const CRegistryKey& entryKey, CExInfoDll& dll) {
  bool classRead = false;
  CString entryClass = ReadText(entryKey, "EntryClass", "", &classRead);
  dll.entryClasses.Add(entryClass);
  dll.entryNames.Add(ReadText(entryKey, "EntryName", ""));
  dll.entryDescriptions.Add(ReadText(entryKey, "EntryDescription", ""));
  dll.entryTypes.Add(ReadText(entryKey, "EntryType", ""));
  dll.entryOrders.Add(ReadText(entryKey, "EntryOrder", "128"));
  if (classRead && IsKeptCategory(entryClass)) dll.unloadAfterUse = FALSE;
}

}  // namespace

void ReadExInfoDll(const CRegistryKey& libraryKey, CExInfoDll& dll) {
  dll.dllName = ReadText(libraryKey, "DLLName", "");
  char name[kAddOnRegistryBufferSize];
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = kAddOnRegistryBufferSize;
    if (libraryKey.EnumKey(index, name, &nameSize) != ERROR_SUCCESS) break;
    CRegistryKey entryKey;
    if (entryKey.Open(libraryKey.Get(), name, KEY_READ) != ERROR_SUCCESS) continue;
    ReadEntry(entryKey, dll);
  }
}
