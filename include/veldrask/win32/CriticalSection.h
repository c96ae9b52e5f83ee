// A lock that gives back what the system made for it when it goes. The standard mutexes of the
// mingw-w64 posix thread model never do (their destructor is empty): each keeps a heap block
// once locked and, once a second thread waited for it, an event handle, which a long-running
// process would lose with every lock it makes and drops.
#pragma once

#include "veldrask/win32/WinApi.h"

class CCriticalSection {
public:
  CCriticalSection() { InitializeCriticalSection(&m_section); }
  ~CCriticalSection() { DeleteCriticalSection(&m_section); }
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  // The names std::lock_guard and std::unique_lock call; the same thread may enter again.
  void lock() { EnterCriticalSection(&m_section); }
  void unlock() { LeaveCriticalSection(&m_section); }

private:
  CRITICAL_SECTION m_section;
};
