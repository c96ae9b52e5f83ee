// Owner of a file search of FindFirstFileA; closes it with FindClose.
#pragma once

#include "veldrask/win32/ScopedResource.h"
#include "veldrask/win32/WinApi.h"

struct FindHandleTraits {
  using Type = HANDLE;
  static Type Null() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Type handle) { return handle != INVALID_HANDLE_VALUE; }
  static void Free(Type handle) { FindClose(handle); }
};

class CFindHandle : public CScopedResource<FindHandleTraits> {
public:
  // Starts a search for pattern. On success the new search is held (the one held before is
  // closed) and *found receives its first match; on failure (ERROR_FILE_NOT_FOUND when nothing
  // matches) the held search stays as it was.
  [[nodiscard]] DWORD Open(const char* pattern, WIN32_FIND_DATAA* found) {
    HANDLE handle = FindFirstFileA(pattern, found);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    Replace(handle);
    return ERROR_SUCCESS;
  }
  // The next match into *found; false at the end of the search or when none is held.
  bool Next(WIN32_FIND_DATAA* found) const { return IsValid() && FindNextFileA(Get(), found) != FALSE; }
};
