// Remembers the process's current directory and makes it current again when the scope ends,
// whatever happened in between (an add-on's start calls may change it too).
#pragma once

#include "veldrask/win32/WinApi.h"

class CCurrentDirectoryScope {
public:
  // A directory that does not fit into MAX_PATH + 1 characters cannot be restored and is left
  // as the scope finds it at the end.
  CCurrentDirectoryScope() {
    DWORD n = GetCurrentDirectoryA(sizeof(m_saved), m_saved);
    m_remembered = n > 0 && n < sizeof(m_saved);
  }
  ~CCurrentDirectoryScope() {
    if (m_remembered) SetCurrentDirectoryA(m_saved);
  }
  CCurrentDirectoryScope(const CCurrentDirectoryScope&) = delete;
  CCurrentDirectoryScope& operator=(const CCurrentDirectoryScope&) = delete;

  // Makes directory current for the rest of the scope; false (nothing changed) when it fails.
  bool SwitchTo(const char* directory) { return SetCurrentDirectoryA(directory) != 0; }

private:
  char m_saved[MAX_PATH + 1];
  bool m_remembered;
};
