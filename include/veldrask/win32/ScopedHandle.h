// Owner of a kernel object handle (a process, thread, event, mutex, file or snapshot); closes it
// with CloseHandle. Both null and INVALID_HANDLE_VALUE hold nothing, since creating functions
// report failure by one or the other.
#pragma once

#include "veldrask/win32/ScopedResource.h"
#include "veldrask/win32/WinApi.h"

struct HandleTraits {
  using Type = HANDLE;
  static Type Null() { return nullptr; }
  static bool IsValid(Type handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Free(Type handle) { CloseHandle(handle); }
};

using CScopedHandle = CScopedResource<HandleTraits>;
