#include "support/TestRegistry.h"

#include <stdexcept>

const char kCommandTargetKey[] = "Software\\Orvane\\Sorvelin\\CMModule\\VELDRASK\\CommandTarget";
const char kAddOnInfoKey[] = "SOFTWARE\\ORVANE\\Sorvelin\\AddOnInfo";

void CTestRegistryKey::DeleteTree(const std::string& path) {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

CTestRegistryKey::CTestRegistryKey(const std::string& path) : m_path(path) {
  DeleteTree(path);
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                      nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot create registry key " + path);
  }
}

CTestRegistryKey::~CTestRegistryKey() {
  RegCloseKey(m_key);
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
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    throw std::runtime_error("cannot create registry key " + path);
  }
  RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}
