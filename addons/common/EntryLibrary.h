// A system library that an entry loads for the time of its call. A library released after each
// use is loaded once per category it serves, and every library it links is loaded and set up
// again with it; one that an entry loads itself costs that only in the entry that needs it.
#pragma once

#include "veldrask/win32/WinApi.h"

class CEntryLibrary {
public:
  explicit CEntryLibrary(const char* name) : m_module(LoadLibraryA(name)) {}
  ~CEntryLibrary() {
    if (m_module != nullptr) FreeLibrary(m_module);
  }
  CEntryLibrary(const CEntryLibrary&) = delete;
  CEntryLibrary& operator=(const CEntryLibrary&) = delete;

  // The export of that name as a Function pointer, valid while this object lives; null when the
  // library did not load or has no such export.
  template <class Function>
  Function Find(const char* name) const {
    return m_module != nullptr ? reinterpret_cast<Function>(GetProcAddress(m_module, name)) : nullptr;
  }

private:
  HMODULE m_module;
};
