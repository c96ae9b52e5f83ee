#include "support/TestRegistry.h"

#include <map>

#include <stdexcept>

const char kCommandTargetKey[] = "Software\\Orvane\\Sorvelin\\CMModule\\VELDRASK\\CommandTarget";
const char kAddOnInfoKey[] = "SOFTWARE\\ORVANE\\Sorvelin\\AddOnInfo";

void CTestRegistryKey::DeleteTree(const std::string& path) {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

namespace {

// What a test key held before the test, kept here until it is put back; a backup left by a run
// that was killed is the key's real content, restored by the next run.
const char kBackupRoot[] = "SOFTWARE\\VELDRASK-test-backup";
// A backup of a key that did not exist holds only this value.
const char kAbsentMark[] = "key was absent";

// One backup per guard of a path: the outermost guard's (depth 0) holds what the machine had;
// guards inside it keep what the outer test had put there.
std::string BackupPath(const std::string& path, int depth) {
  std::string name = path;
  for (char& c : name) {
    if (c == '\\') c = '#';
  }
  return std::string(kBackupRoot) + "\\" + name + "#" + std::to_string(depth);
}

// Guards of each path alive in this process.
std::map<std::string, int>& Depths() {
  static std::map<std::string, int> depths;
  return depths;
}

bool KeyExists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Copies the tree at from over to (created when missing).
void CopyTree(const std::string& from, const std::string& to) {
  HKEY source = nullptr, target = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, from.c_str(), 0, KEY_READ, &source) != ERROR_SUCCESS) return;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) ==
      ERROR_SUCCESS) {
    RegCopyTreeA(source, nullptr, target);
    RegCloseKey(target);
  }
  RegCloseKey(source);
}

bool WasAbsent(const std::string& backup) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, backup.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  bool absent = RegQueryValueExA(key, kAbsentMark, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return absent;
}

}  // namespace

CTestRegistryKey::CTestRegistryKey(const std::string& path) : m_path(path), m_depth(Depths()[path]++) {
  std::string backup = BackupPath(path, m_depth);
  if (m_depth > 0 || !KeyExists(backup)) {
    DeleteTree(backup);
    if (KeyExists(path)) {
      CopyTree(path, backup);
    } else {
      SetStringAt(backup, kAbsentMark, "");
    }
  }
  DeleteTree(path);
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                      nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot create registry key " + path);
  }
}

CTestRegistryKey::~CTestRegistryKey() {
  RegCloseKey(m_key);
  DeleteTree(m_path);
  std::string backup = BackupPath(m_path, m_depth);
  if (!WasAbsent(backup)) CopyTree(backup, m_path);
  DeleteTree(backup);
  --Depths()[m_path];
}

void CTestRegistryKey::Remove() {
  RegCloseKey(m_key);
  m_key = nullptr;
  DeleteTree(m_path);
}

void CTestRegistryKey::SetString(const std::string& name, const std::string& value) const {
  RegSetValueExA(m_key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

void CTestRegistryKey::SetDword(const std::string& name, DWORD value) const {
  RegSetValueExA(m_key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

void CTestRegistryKey::SetBinary(const std::string& name, const void* data, DWORD size) const {
  RegSetValueExA(m_key, name.c_str(), 0, REG_BINARY, static_cast<const BYTE*>(data), size);
}

void CTestRegistryKey::SetStringAt(const std::string& path, const std::string& name, const std::string& value) {
  SetValueAt(path, name, REG_SZ, std::string(value.c_str(), value.size() + 1));
}

void CTestRegistryKey::SetValueAt(const std::string& path, const std::string& name, DWORD type,
                                  const std::string& data) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    throw std::runtime_error("cannot create registry key " + path);
  }
  RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                 static_cast<DWORD>(data.size()));
  RegCloseKey(key);
}
