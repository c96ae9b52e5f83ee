// Entry "GetRegistryInfo" (class Registry, single record): a copy of the keys that start
// programs, with their values and, a few levels deep, their subkeys.
#include <string>

#include "common/KeptResults.h"
#include "common/RecordBuilder.h"
#include "common/RegistryText.h"
#include "veldrask/AddOnExports.h"
#include "veldrask/win32/RegistryKey.h"
#include "veldrask/win32/WinApi.h"

namespace {

struct ChosenKey {
  HKEY root;
  const char* rootName;
  const char* path;
};

const ChosenKey kChosenKeys[] = {
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
};

// Subkeys are copied this many levels below a chosen key; each key gives at most kMaxItems
// values and kMaxItems subkeys, so a copy stays small whatever the registry holds.
const int kMaxDepth = 3;
const DWORD kMaxItems = 256;
const DWORD kNameChars = 256;
const DWORD kDataBytes = 4096;

void CopyValues(CSysInfoData* record, const CRegistryKey& key) {
  char name[kNameChars];
  BYTE data[kDataBytes];
  for (DWORD index = 0; index < kMaxItems; ++index) {
    DWORD nameSize = kNameChars, dataSize = kDataBytes, type = 0;
    LONG rc = key.EnumValue(index, name, &nameSize, &type, data, &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) {
      // The data does not fit: name the value without its data (the name alone may fit).
      nameSize = kNameChars;
      bool named = key.EnumValue(index, name, &nameSize, &type, nullptr, nullptr) == ERROR_SUCCESS;
      AddChild(record, !named ? "(name too long)" : name[0] ? name : "(Default)", "(data too large to copy)");
      continue;
    }
    if (rc != ERROR_SUCCESS) break;
    AddChild(record, name[0] ? name : "(Default)", ValueText(type, data, dataSize));
  }
}

// Copies the values and (down to kMaxDepth) the subkeys of key into record.
void CopyKey(CSysInfoData* record, const CRegistryKey& key, int depth) {
  CopyValues(record, key);
  if (depth >= kMaxDepth) return;
  char name[kNameChars];
  for (DWORD index = 0; index < kMaxItems; ++index) {
    DWORD nameSize = kNameChars;
    if (key.EnumKey(index, name, &nameSize) != ERROR_SUCCESS) break;
    CRegistryKey subKey;
    CSysInfoData* child = AddChild(record, name, "");
    if (subKey.Open(key.Get(), name) != ERROR_SUCCESS) {
      child->value = "cannot be opened";
      continue;
    }
    child->value = "key";
    CopyKey(child, subKey, depth + 1);
  }
}

}  // namespace

VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetRegistryInfo(void) {
  CSysInfoData* startUp = NewRecord("Start-up entries", "");
  uint64_t present = 0;
  for (const ChosenKey& chosen : kChosenKeys) {
    std::string path = std::string(chosen.rootName) + "\\" + chosen.path;
    CSysInfoData* record = AddChild(startUp, path.c_str(), "not present");
    CRegistryKey key;
    if (key.Open(chosen.root, chosen.path) != ERROR_SUCCESS) continue;
    record->value = "key";
    CopyKey(record, key, 0);
    ++present;
  }
  startUp->value = (NumberText(present) + " of " + NumberText(sizeof(kChosenKeys) / sizeof(kChosenKeys[0])) +
                    " keys present").c_str();
  return KeepResult(startUp);
}
