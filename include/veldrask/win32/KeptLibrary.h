// A loaded library that stays loaded until Free() is called: destroying the holder does not
// unload it, which is why it is no CScopedResource. Child command targets and add-on libraries
// are released only along the module's explicit unload paths, never by a destructor.
#pragma once

#include "veldrask/win32/WinApi.h"

class CKeptLibrary {
public:
  CKeptLibrary() = default;
  CKeptLibrary(const CKeptLibrary&) = delete;
  CKeptLibrary& operator=(const CKeptLibrary&) = delete;

  // LoadLibraryA(path) (LoadLibraryExA with flags when there are any), held on success. A
  // library already held is never replaced (it would be lost, since nothing frees it): Load
  // then returns ERROR_ALREADY_INITIALIZED and loads nothing. On failure the holder stays as it
  // was and GetLastError's code is returned.
  [[nodiscard]] DWORD Load(const char* path, DWORD flags = 0) {
    if (m_module != nullptr) return ERROR_ALREADY_INITIALIZED;
    HMODULE module = flags != 0 ? LoadLibraryExA(path, nullptr, flags) : LoadLibraryA(path);
    if (module == nullptr) return GetLastError();
    m_module = module;
    return ERROR_SUCCESS;
  }
  // FreeLibrary. On success the holder holds nothing; on failure the library stays held and
  // FreeLibrary's code is returned (ERROR_INVALID_HANDLE when nothing is held).
  [[nodiscard]] DWORD Free() {
    if (m_module == nullptr) return ERROR_INVALID_HANDLE;
    if (!FreeLibrary(m_module)) return GetLastError();
    m_module = nullptr;
    return ERROR_SUCCESS;
  }
  // Forgets the library without freeing it: it stays loaded for good.
  void Forget() { m_module = nullptr; }

  FARPROC Lookup(const char* name) const { return m_module ? GetProcAddress(m_module, name) : nullptr; }
  HMODULE Get() const { return m_module; }
  bool IsLoaded() const { return m_module != nullptr; }

private:
  HMODULE m_module = nullptr;
};
