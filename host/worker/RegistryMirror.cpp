/*
 * Gives a worker its own view of HKEY_LOCAL_MACHINE, built from volatile keys under
 * HKEY_CURRENT_USER. CreateWithout copies the registration less the excluded items, and
 * CreateEmpty opens a key that has no registration in it. Apply then redirects the predefined key
 * for the whole process, and Remove or the destructor undoes that. A view must be filled before
 * Apply, because the copying reads HKEY_LOCAL_MACHINE itself. Views are named by process id, so
 * that those of ended processes can be found and deleted.
 */
#include "host/worker/RegistryMirror.h"

#include <stdlib.h>
#include <string.h>

#include "host/output/SystemText.h"
#include "host/services/AddOnRegistration.h"
#include "host/services/ChildRegistration.h"
#include "veldrask/win32/ScopedHandle.h"

namespace {

const char kMirrorParent[] = "Software\\VELDRASK-host";
const char kViewPrefix[] = "worker-";

// Process 4120 has its views below Software\VELDRASK-host\worker-4120.
std::string ViewPath(unsigned long processId) {
  return std::string(kMirrorParent) + "\\" + kViewPrefix + std::to_string(processId);
}

// A volatile subkey of parent (a volatile key holds only volatile subkeys); null on failure.
HKEY CreateVolatile(HKEY parent, const std::string& name) {
  HKEY key = nullptr;
  // Opens the key when it exists already, so shared parts of a path can be created again. Volatile
  // keys are kept in memory and are gone once the user's hive is unloaded.
  if (RegCreateKeyExA(parent, name.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

// The volatile key path below root, each part created; null on failure.
HKEY CreateVolatilePath(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    // Goes down one part at a time: for A\B the first round makes A below root, the second B below
    // A.
    HKEY next = CreateVolatile(key != nullptr ? key : root, path.substr(start, end - start));
    // The parent's handle is closed whether or not the next part was created; root stays the
    // caller's.
    if (key != nullptr) RegCloseKey(key);
    key = next;
    if (key == nullptr || end == path.size()) break;
    start = end + 1;
  }
  return key;
}

// Copies every value of from into to, whatever its type and length.
LONG CopyValues(HKEY from, HKEY to) {
  DWORD longestName = 0, longestData = 0;
  LONG rc = RegQueryInfoKeyA(from, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                             &longestData, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // The longest name is reported without its NUL, which needs one of the extra bytes. They also
  // keep the buffers from being empty when the key has no values.
  std::vector<char> name(longestName + 2);
  std::vector<BYTE> data(longestData + 2);
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
    rc = RegEnumValueA(from, index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    // A value that has grown since the sizes were asked fails the copy here and is not stored cut
    // short.
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExA(to, name.data(), 0, type, data.data(), dataSize);
    if (rc != ERROR_SUCCESS) return rc;
  }
}

// Opens parent\name and copies its values into a volatile copy below copyParent.
LONG CopyKey(HKEY parent, const std::string& name, HKEY copyParent, HKEY* copy) {
  // Copies the values and no subkeys, so that the caller can decide on each entry. Three results
  // are possible: success with a null copy means skipped, an error with a null copy means not
  // created, and an error with a copy means that its values failed. A copy that is not null is the
  // caller's to close.
  CRegistryKey key;
  *copy = nullptr;
  if (key.Open(parent, name.c_str()) != ERROR_SUCCESS) return ERROR_SUCCESS;  // as the module: skipped
  *copy = CreateVolatile(copyParent, name);
  return *copy == nullptr ? ERROR_WRITE_FAULT : CopyValues(key.Get(), *copy);
}

bool Excludes(const std::vector<ExcludedEntry>& excluded, ExcludedEntry::Kind kind, const std::string& library,
              const std::string& entryClass = std::string(), const std::string& entryName = std::string()) {
  for (const ExcludedEntry& e : excluded) {
    if (e.kind != kind || e.library != library) continue;
    // Class and name count for entries alone; a library matches by its DLLName.
    if (kind != ExcludedEntry::Kind::kEntry || (e.entryClass == entryClass && e.entryName == entryName)) return true;
  }
  return false;
}

// The libraries and entries of the registration that are not excluded, decided on the
// registration as the module reads it.
LONG CopyAddOns(HKEY root, const std::vector<ExcludedEntry>& excluded) {
  CRegistryKey machine;
  // No registration on the machine is no error: the view then has none either.
  if (machine.Open(HKEY_LOCAL_MACHINE, kAddOnInfoKeyPath) != ERROR_SUCCESS) return ERROR_SUCCESS;
  HKEY copy = CreateVolatilePath(root, kAddOnInfoKeyPath);
  if (copy == nullptr) return ERROR_WRITE_FAULT;
  LONG rc = ERROR_SUCCESS;
  for (const RegisteredLibrary& library : ReadAddOnRegistration()) {
    // Goes by DLLName and not by key name, so two keys that register the same DLL are both left
    // out.
    if (Excludes(excluded, ExcludedEntry::Kind::kLibrary, library.dllName)) continue;
    HKEY libraryCopy = nullptr;
    rc = CopyKey(machine.Get(), library.key, copy, &libraryCopy);
    if (libraryCopy == nullptr) {
      // A null copy with success is a key that could not be opened: go on with the next library.
      if (rc != ERROR_SUCCESS) break;
      continue;
    }
    CRegistryKey libraryKey;
    // After a failed copy of the values the entries are skipped, but libraryCopy is still closed
    // below before the loop ends.
    if (rc == ERROR_SUCCESS && libraryKey.Open(machine.Get(), library.key.c_str()) == ERROR_SUCCESS) {
      for (const RegisteredEntry& entry : library.entries) {
        if (Excludes(excluded, ExcludedEntry::Kind::kEntry, library.dllName, entry.entryClass, entry.name)) continue;
        HKEY entryCopy = nullptr;
        rc = CopyKey(libraryKey.Get(), entry.key, libraryCopy, &entryCopy);
        if (entryCopy != nullptr) RegCloseKey(entryCopy);
        if (rc != ERROR_SUCCESS) break;
      }
    }
    RegCloseKey(libraryCopy);
    if (rc != ERROR_SUCCESS) break;
  }
  RegCloseKey(copy);
  return rc;
}

// The children of the child list that are not excluded.
LONG CopyChildren(HKEY root, const std::vector<ExcludedEntry>& excluded) {
  CRegistryKey machine;
  if (machine.Open(HKEY_LOCAL_MACHINE, ChildListKeyPath().c_str()) != ERROR_SUCCESS) return ERROR_SUCCESS;
  HKEY copy = CreateVolatilePath(root, ChildListKeyPath());
  if (copy == nullptr) return ERROR_WRITE_FAULT;
  // The children are values of a single key, so all are copied first and the excluded ones then
  // deleted from the copy, by value name.
  LONG rc = CopyValues(machine.Get(), copy);
  for (const ExcludedEntry& e : excluded) {
    // The result is ignored: an excluded child that is not listed has nothing to delete.
    if (rc == ERROR_SUCCESS && e.kind == ExcludedEntry::Kind::kChild) RegDeleteValueA(copy, e.library.c_str());
  }
  RegCloseKey(copy);
  return rc;
}

}  // namespace

CRegistryMirror::~CRegistryMirror() {
  // The redirection must end before its key is closed and deleted.
  Remove();
  // Empty after CreateEmpty, whose key is shared by all views and must not be deleted with one of
  // them.
  if (!m_rootPath.empty()) {
    m_root.Close();
    RegDeleteTreeA(HKEY_CURRENT_USER, m_rootPath.c_str());
    // The process's key goes with its last view.
    RegDeleteKeyA(HKEY_CURRENT_USER, ViewPath(GetCurrentProcessId()).c_str());
  }
}

bool CRegistryMirror::CreateRoot(const char* name, std::string* error) {
  static bool tidied = false;
  if (!tidied) {
    // Done once per process: a second time it would delete the views that this process has made
    // since.
    RemoveViewOf(GetCurrentProcessId());  // left by an earlier process of the same number
    tidied = true;
  }
  std::string path = ViewPath(GetCurrentProcessId()) + "\\" + name;
  HKEY key = CreateVolatilePath(HKEY_CURRENT_USER, path);
  if (key == nullptr) {
    *error = "cannot create the registry view of the worker";
    return false;
  }
  RegCloseKey(key);
  LONG rc = m_root.Open(HKEY_CURRENT_USER, path.c_str(), KEY_ALL_ACCESS);
  if (rc != ERROR_SUCCESS) {
    *error = "cannot open the registry view of the worker: " + SystemErrorText(static_cast<DWORD>(rc));
    return false;
  }
  // Set last, so that the destructor deletes a view only after m_root was opened on it.
  m_rootPath = path;
  return true;
}

bool CRegistryMirror::CreateEmpty(std::string* error) {
  // The views' own parent: it holds views alone, never a key that the module opens, and stays.
  if (m_root.Open(HKEY_CURRENT_USER, kMirrorParent) == ERROR_SUCCESS) return true;
  HKEY created = CreateVolatilePath(HKEY_CURRENT_USER, kMirrorParent);
  if (created != nullptr) RegCloseKey(created);
  LONG rc = m_root.Open(HKEY_CURRENT_USER, kMirrorParent);
  if (rc != ERROR_SUCCESS) {
    *error = "cannot open the registry view of the worker: " + SystemErrorText(static_cast<DWORD>(rc));
    return false;
  }
  return true;
}

bool CRegistryMirror::CreateWithout(const std::vector<ExcludedEntry>& excluded, std::string* error) {
  if (!CreateRoot("registration", error)) return false;
  // Stops at the first failure, so a view that lacks part of the registration is reported and not
  // taken for a whole one.
  LONG rc = CopyAddOns(m_root.Get(), excluded);
  if (rc == ERROR_SUCCESS) rc = CopyChildren(m_root.Get(), excluded);
  if (rc != ERROR_SUCCESS) {
    *error = "cannot copy the registration for the worker: " + SystemErrorText(static_cast<DWORD>(rc));
    return false;
  }
  return true;
}

void CRegistryMirror::Apply() {
  // Without an opened root the handle would be null, which asks the system to restore the real key
  // instead of replacing it.
  if (m_applied || !m_root.IsValid()) return;
  // When the override fails, m_applied stays false and Remove has nothing to undo.
  m_applied = RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_root.Get()) == ERROR_SUCCESS;
}

void CRegistryMirror::Remove() {
  if (!m_applied) return;
  // A null key gives the predefined key its normal meaning back.
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  m_applied = false;
}

void CRegistryMirror::RemoveViewOf(unsigned long processId) {
  RegDeleteTreeA(HKEY_CURRENT_USER, ViewPath(processId).c_str());
}

void CRegistryMirror::RemoveViewsOfEndedProcesses() {
  CRegistryKey parent;
  if (parent.Open(HKEY_CURRENT_USER, kMirrorParent) != ERROR_SUCCESS) return;
  // Collected first and deleted after the loop, because deleting keys during the enumeration would
  // shift the indexes and skip some.
  std::vector<unsigned long> ended;
  char name[256];
  for (DWORD index = 0;; ++index) {
    DWORD size = sizeof(name);
    if (parent.EnumKey(index, name, &size) != ERROR_SUCCESS) break;
    if (strncmp(name, kViewPrefix, sizeof(kViewPrefix) - 1) != 0) continue;
    // The digits start after the 7 characters of the prefix: worker-4120 gives 4120.
    unsigned long id = strtoul(name + sizeof(kViewPrefix) - 1, nullptr, 10);
    CScopedHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
    // A process that cannot be opened counts as ended. One that opens may have ended too, its
    // object kept by somebody's handle; the wait of 0 ms tells this without blocking.
    if (!process.IsValid() || WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0) ended.push_back(id);
  }
  for (unsigned long id : ended) RemoveViewOf(id);
}
