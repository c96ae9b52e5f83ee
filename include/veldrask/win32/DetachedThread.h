// A plain system thread that nobody waits for, given a share of an object that it keeps alive
// while it runs. Not one of the standard library's threads: under the mingw-w64 posix thread
// model those keep an event for their bookkeeping once two threads met there, and thousands of
// them started from several threads at once were seen to start one with no thread state.
#pragma once

#include <memory>
#include <utility>

#include "veldrask/win32/ScopedHandle.h"
#include "veldrask/win32/WinApi.h"

// Starts routine with a share of shared as its argument, which routine takes with
// TakeThreadShare. False when the thread cannot start (GetLastError says why).
template <class T>
bool StartDetachedThread(LPTHREAD_START_ROUTINE routine, const std::shared_ptr<T>& shared) {
  auto* share = new std::shared_ptr<T>(shared);
  CScopedHandle thread(CreateThread(nullptr, 0, routine, share, 0, nullptr));
  if (thread.IsValid()) return true;
  DWORD error = GetLastError();
  delete share;
  SetLastError(error);
  return false;
}

// The share that StartDetachedThread handed to a routine as its argument.
template <class T>
std::shared_ptr<T> TakeThreadShare(void* argument) {
  std::unique_ptr<std::shared_ptr<T>> share(static_cast<std::shared_ptr<T>*>(argument));
  return std::move(*share);
}
