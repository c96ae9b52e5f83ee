// Move-only owner of an open registry key; closes it on destruction. Every call returns the
// Win32 result code unchanged.
#pragma once

#include "veldrask/win32/WinApi.h"

class CRegistryKey {
public:
  CRegistryKey() = default;
  ~CRegistryKey() { Close(); }
  CRegistryKey(CRegistryKey&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }
  CRegistryKey& operator=(CRegistryKey&& other) noexcept {
    if (this != &other) {
      Close();
      m_key = other.m_key;
      other.m_key = nullptr;
    }
    return *this;
  }
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // Opens parent\subKey; the held key is replaced only on success.
  LONG Open(HKEY parent, const char* subKey, REGSAM access = KEY_READ) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(parent, subKey, 0, access, &key);
    if (rc == ERROR_SUCCESS) {
      Close();
      m_key = key;
    }
    return rc;
  }

  // The value at index: name, type and data into the caller's buffers (sizes in, lengths out).
  LONG EnumValue(DWORD index, char* name, DWORD* nameSize, DWORD* type, BYTE* data, DWORD* dataSize) const {
    return RegEnumValueA(m_key, index, name, nameSize, nullptr, type, data, dataSize);
  }

  // The subkey name at index into the caller's buffer (size in characters in, length out).
  LONG EnumKey(DWORD index, char* name, DWORD* nameSize) const {
    return RegEnumKeyExA(m_key, index, name, nameSize, nullptr, nullptr, nullptr, nullptr);
  }

  // The named value's type and data; size in bytes in, bytes written out.
  LONG QueryValue(const char* name, DWORD* type, BYTE* data, DWORD* size) const {
    return RegQueryValueExA(m_key, name, nullptr, type, data, size);
  }

  HKEY Get() const { return m_key; }
  bool IsOpen() const { return m_key != nullptr; }
  void Close() {
    if (m_key) RegCloseKey(m_key);
    m_key = nullptr;
  }

private:
  HKEY m_key = nullptr;
};
