#include "host/agent/ProcessUsage.h"

#include <stdint.h>
#include <stdio.h>

#include "veldrask/win32/WinApi.h"

namespace {

// The bytes of private memory committed to this process, counted region by region (Wine gives
// no PrivateUsage of its own: it reports the swap in use there).
uint64_t PrivateBytes() {
  uint64_t bytes = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof(region)) == sizeof(region);
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) bytes += region.RegionSize;
    if (region.RegionSize == 0) break;
  }
  return bytes;
}

// Handle values follow one another in steps of four; past this many free ones in a row no
// handle of the process is left (the system gives out the lowest free value first).
const uintptr_t kHandleStep = 4;
const int kFreeValuesAtTheEnd = 256;

// This process's handles; the system's count when it gives one, else counted value by value in
// the process's own table. Wine answers GetProcessHandleCount with 0, and its server can crash
// on a walk of the handles of every process (SystemHandleInformation) while processes start
// and end.
long HandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) return static_cast<long>(count);
  long own = 0;
  int freeInRow = 0;
  for (uintptr_t value = kHandleStep; freeInRow < kFreeValuesAtTheEnd; value += kHandleStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++own;
      freeInRow = 0;
    } else {
      ++freeInRow;
    }
  }
  return own;
}

}  // namespace

std::string ProcessUsageText() {
  uint64_t bytes = PrivateBytes();
  long handles = HandleCount();
  char text[96];
  snprintf(text, sizeof(text), "private bytes %llu (%.1f MiB), %ld handles", static_cast<unsigned long long>(bytes),
           static_cast<double>(bytes) / (1024.0 * 1024.0), handles);
  return text;
}
