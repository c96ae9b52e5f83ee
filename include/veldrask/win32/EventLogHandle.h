// Owner of an event log handle of OpenEventLogA; closes it with CloseEventLog.
#pragma once

#include "veldrask/win32/ScopedResource.h"
#include "veldrask/win32/WinApi.h"

struct EventLogTraits {
  using Type = HANDLE;
  static Type Null() { return nullptr; }
  static bool IsValid(Type handle) { return handle != nullptr; }
  static void Free(Type handle) { CloseEventLog(handle); }
};

class CEventLogHandle : public CScopedResource<EventLogTraits> {
public:
  // Opens the named event log of this computer. On success the log opened is held (the one held
  // before is closed); on failure the held log stays as it was.
  [[nodiscard]] DWORD Open(const char* logName) {
    HANDLE handle = OpenEventLogA(nullptr, logName);
    if (handle == nullptr) return GetLastError();
    Replace(handle);
    return ERROR_SUCCESS;
  }
};
