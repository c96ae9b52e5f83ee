// Owner of an open registry key; closes it with RegCloseKey. Every call returns the Win32 result
// code unchanged.
#pragma once

#include "veldrask/win32/ScopedResource.h"
#include "veldrask/win32/WinApi.h"

struct RegistryKeyTraits {
  using Type = HKEY;
  static Type Null() { return nullptr; }
  static bool IsValid(Type key) { return key != nullptr; }
  static void Free(Type key) { RegCloseKey(key); }
};

class CRegistryKey : public CScopedResource<RegistryKeyTraits> {
public:
  // Opens parent\subKey. On success the key opened is held (the one held before is closed); on
  // failure the held key stays as it was.
  [[nodiscard]] LONG Open(HKEY parent, const char* subKey, REGSAM access = KEY_READ) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(parent, subKey, 0, access, &key);
    if (rc == ERROR_SUCCESS) Replace(key);
    return rc;
  }

  // The value at index: name, type and data into the caller's buffers (sizes in, lengths out).
  LONG EnumValue(DWORD index, char* name, DWORD* nameSize, DWORD* type, BYTE* data, DWORD* dataSize) const {
    return RegEnumValueA(Get(), index, name, nameSize, nullptr, type, data, dataSize);
  }

  // The subkey name at index into the caller's buffer (size in characters in, length out).
  LONG EnumKey(DWORD index, char* name, DWORD* nameSize) const {
    return RegEnumKeyExA(Get(), index, name, nameSize, nullptr, nullptr, nullptr, nullptr);
  }

  // The named value's type and data; size in bytes in, bytes written out.
  LONG QueryValue(const char* name, DWORD* type, BYTE* data, DWORD* size) const {
    return RegQueryValueExA(Get(), name, nullptr, type, data, size);
  }
};
