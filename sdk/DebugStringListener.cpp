#include "sdk/DebugStringListener.h"

#include <stdint.h>

#include "sdk/DebugStringBuffer.h"
#include "veldrask/win32/ScopedHandle.h"
#include "veldrask/win32/WinApi.h"

namespace {

// The system's shared user data page, mapped read-only at this address into every process; its
// KdDebuggerEnabled byte is not zero while a kernel debugger is enabled.
const uintptr_t kSharedUserData = 0x7FFE0000;
const uintptr_t kKdDebuggerEnabledOffset = 0x2D4;

bool KernelDebuggerEnabled() {
  return *reinterpret_cast<const volatile unsigned char*>(kSharedUserData + kKdDebuggerEnabledOffset) != 0;
}

bool Opens(HANDLE handle) {
  CScopedHandle object(handle);
  return object.IsValid();
}

// A reader's objects, opened with the rights that OutputDebugStringA opens them with: it writes
// a string only when all three open. Without a reader the first lookup fails, which is the one
// call into the system that the usual answer costs.
bool ReaderWaits() {
  return Opens(OpenFileMappingA(FILE_MAP_WRITE, FALSE, kDebugStringBufferName)) &&
         Opens(OpenEventA(SYNCHRONIZE, FALSE, kDebugStringBufferReadyName)) &&
         Opens(OpenEventA(EVENT_MODIFY_STATE, FALSE, kDebugStringDataReadyName));
}

}  // namespace

bool CanDebugStringsBeHeard() {
  if (IsDebuggerPresent() || KernelDebuggerEnabled()) return true;
  DWORD lastError = GetLastError();
  bool heard = ReaderWaits();
  SetLastError(lastError);
  return heard;
}
