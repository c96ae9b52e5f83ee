// Owner of an event log handle of OpenEventLogA; closes it with CloseEventLog.
#pragma once

#include "veldrask/win32/WinApi.h"

class CEventLogHandle {
public:
  explicit CEventLogHandle(const char* logName) : m_handle(OpenEventLogA(nullptr, logName)) {}
  ~CEventLogHandle() {
    if (m_handle) CloseEventLog(m_handle);
  }
  CEventLogHandle(const CEventLogHandle&) = delete;
  CEventLogHandle& operator=(const CEventLogHandle&) = delete;

  HANDLE Get() const { return m_handle; }
  bool IsOpen() const { return m_handle != nullptr; }

private:
  HANDLE m_handle;
};
