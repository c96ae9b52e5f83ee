#include "host/worker/RegistryMirror.h"

#include <stdio.h>
#include <string.h>

#include "host/output/SystemText.h"

namespace {

const char kMirrorParent[] = "Software\\VELDRASK-host";

// A string value of key, "" when it has none.
std::string StringValue(HKEY key, const char* name) {
  char data[1024];
  DWORD size = sizeof(data) - 1;
  DWORD type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return std::string();
  }
  data[size] = '\0';
  return data;
}

std::vector<std::string> SubkeyNames(HKEY key) {
  std::vector<std::string> names;
  char name[1024];
  for (DWORD index = 0;; ++index) {
    DWORD size = sizeof(name);
    if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

bool ExcludesLibrary(const std::vector<ExcludedEntry>& excluded, const std::string& library) {
  for (const ExcludedEntry& entry : excluded) {
    if (entry.library == library && entry.entryName.empty()) return true;
  }
  return false;
}

bool Excludes(const std::vector<ExcludedEntry>& excluded, const std::string& library, const std::string& entryClass,
              const std::string& entryName) {
  for (const ExcludedEntry& entry : excluded) {
    if (entry.library == library && entry.entryClass == entryClass && entry.entryName == entryName) return true;
  }
  return ExcludesLibrary(excluded, library);
}

// A volatile subkey of parent (a volatile key holds only volatile subkeys).
HKEY CreateVolatile(HKEY parent, const std::string& name) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(parent, name.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

// Copies the values of from into to.
LONG CopyValues(HKEY from, HKEY to) {
  char name[1024];
  std::vector<BYTE> buffer(1 << 16);
  BYTE* data = buffer.data();
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = sizeof(name), dataSize = static_cast<DWORD>(buffer.size()), type = 0;
    LONG rc = RegEnumValueA(from, index, name, &nameSize, nullptr, &type, data, &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (rc == ERROR_MORE_DATA) continue;  // longer than any value the module reads
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExA(to, name, 0, type, data, dataSize);
    if (rc != ERROR_SUCCESS) return rc;
  }
}

// Copies one library's key and those of its entries that are not excluded; nothing of an
// excluded library.
LONG CopyLibrary(HKEY machineAddOns, const std::string& libraryKey, HKEY copyAddOns,
                 const std::vector<ExcludedEntry>& excluded) {
  CRegistryKey library;
  if (library.Open(machineAddOns, libraryKey.c_str()) != ERROR_SUCCESS) return ERROR_SUCCESS;
  std::string dllName = StringValue(library.Get(), "DLLName");
  if (ExcludesLibrary(excluded, dllName)) return ERROR_SUCCESS;
  HKEY copy = CreateVolatile(copyAddOns, libraryKey);
  if (copy == nullptr) return ERROR_WRITE_FAULT;
  LONG rc = CopyValues(library.Get(), copy);
  for (const std::string& entryKey : SubkeyNames(library.Get())) {
    if (rc != ERROR_SUCCESS) break;
    CRegistryKey entry;
    if (entry.Open(library.Get(), entryKey.c_str()) != ERROR_SUCCESS) continue;
    if (Excludes(excluded, dllName, StringValue(entry.Get(), "EntryClass"), StringValue(entry.Get(), "EntryName"))) {
      continue;
    }
    HKEY entryCopy = CreateVolatile(copy, entryKey);
    if (entryCopy == nullptr) {
      rc = ERROR_WRITE_FAULT;
      break;
    }
    rc = CopyValues(entry.Get(), entryCopy);
    RegCloseKey(entryCopy);
  }
  RegCloseKey(copy);
  return rc;
}

}  // namespace

CRegistryMirror::~CRegistryMirror() {
  Remove();
  if (!m_rootPath.empty()) {
    m_root.Close();
    RegDeleteTreeA(HKEY_CURRENT_USER, m_rootPath.c_str());
  }
}

bool CRegistryMirror::CreateRoot(std::string* error) {
  char path[128];
  snprintf(path, sizeof(path), "%s\\worker-%lu", kMirrorParent, static_cast<unsigned long>(GetCurrentProcessId()));
  RegDeleteTreeA(HKEY_CURRENT_USER, path);  // left by an earlier process of the same number
  HKEY parent = CreateVolatile(HKEY_CURRENT_USER, kMirrorParent);
  HKEY key = parent != nullptr ? CreateVolatile(parent, strrchr(path, '\\') + 1) : nullptr;
  if (parent != nullptr) RegCloseKey(parent);
  if (key == nullptr) {
    *error = "cannot create the registry view of the worker";
    return false;
  }
  RegCloseKey(key);
  LONG rc = m_root.Open(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS);
  if (rc != ERROR_SUCCESS) {
    *error = "cannot open the registry view of the worker: " + SystemErrorText(static_cast<DWORD>(rc));
    return false;
  }
  m_rootPath = path;
  return true;
}

bool CRegistryMirror::CreateEmpty(std::string* error) { return CreateRoot(error); }

bool CRegistryMirror::CreateWithout(const std::vector<ExcludedEntry>& excluded, std::string* error) {
  if (!CreateRoot(error)) return false;
  CRegistryKey machine;
  if (machine.Open(HKEY_LOCAL_MACHINE, kAddOnInfoKeyPath) != ERROR_SUCCESS) return true;  // nothing to show
  // The copy holds the two levels the module reads: the libraries and their entries.
  HKEY copy = nullptr;
  LONG rc = ERROR_WRITE_FAULT;
  std::string path;
  for (const char* part = kAddOnInfoKeyPath; *part != '\0';) {
    const char* end = strchr(part, '\\');
    std::string name = end ? std::string(part, end) : std::string(part);
    HKEY next = CreateVolatile(copy != nullptr ? copy : m_root.Get(), name);
    if (copy != nullptr) RegCloseKey(copy);
    copy = next;
    if (copy == nullptr || end == nullptr) break;
    part = end + 1;
  }
  if (copy != nullptr) {
    rc = ERROR_SUCCESS;
    for (const std::string& library : SubkeyNames(machine.Get())) {
      rc = CopyLibrary(machine.Get(), library, copy, excluded);
      if (rc != ERROR_SUCCESS) break;
    }
    RegCloseKey(copy);
  }
  if (rc != ERROR_SUCCESS) {
    *error = "cannot copy the add-on registration for the worker: " + SystemErrorText(static_cast<DWORD>(rc));
    return false;
  }
  return true;
}

void CRegistryMirror::Apply() {
  if (m_applied || !m_root.IsValid()) return;
  m_applied = RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_root.Get()) == ERROR_SUCCESS;
}

void CRegistryMirror::Remove() {
  if (!m_applied) return;
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  m_applied = false;
}
