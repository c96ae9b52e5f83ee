// Owner of a file search of FindFirstFileA; closes it with FindClose.
#pragma once

#include "veldrask/win32/WinApi.h"

class CFindHandle {
public:
  // Starts the search; *found receives the first match when IsOpen().
  CFindHandle(const char* pattern, WIN32_FIND_DATAA* found) : m_handle(FindFirstFileA(pattern, found)) {}
  ~CFindHandle() {
    if (IsOpen()) FindClose(m_handle);
  }
  CFindHandle(const CFindHandle&) = delete;
  CFindHandle& operator=(const CFindHandle&) = delete;

  bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
  // The next match into *found; false at the end.
  bool Next(WIN32_FIND_DATAA* found) const { return FindNextFileA(m_handle, found) != FALSE; }

private:
  HANDLE m_handle;
};
