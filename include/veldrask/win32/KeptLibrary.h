// Handle of a library that stays loaded until Free() is called: destroying the holder does not
// unload it. Child command targets and add-on libraries are released only along the module's
// explicit unload paths, never by a destructor.
#pragma once

#include "veldrask/win32/WinApi.h"

class CKeptLibrary {
public:
  CKeptLibrary() = default;
  CKeptLibrary(const CKeptLibrary&) = delete;
  CKeptLibrary& operator=(const CKeptLibrary&) = delete;

  // LoadLibraryA(path); on failure the handle stays null and *error holds GetLastError's code.
  HMODULE Load(const char* path, DWORD* error) {
    m_module = LoadLibraryA(path);
    *error = m_module ? ERROR_SUCCESS : GetLastError();
    return m_module;
  }
  // FreeLibrary; on success the handle becomes null, on failure it stays and *error holds the code.
  bool Free(DWORD* error) {
    if (!FreeLibrary(m_module)) {
      *error = GetLastError();
      return false;
    }
    m_module = nullptr;
    *error = ERROR_SUCCESS;
    return true;
  }
  // Forgets the handle without freeing the library.
  void Forget() { m_module = nullptr; }

  FARPROC Lookup(const char* name) const { return m_module ? GetProcAddress(m_module, name) : nullptr; }
  HMODULE Get() const { return m_module; }
  bool IsLoaded() const { return m_module != nullptr; }

private:
  HMODULE m_module = nullptr;
};
