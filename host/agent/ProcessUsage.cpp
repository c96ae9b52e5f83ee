#include "host/agent/ProcessUsage.h"

#include <stdint.h>
#include <stdio.h>

#include <vector>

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

// SystemHandleInformation of NtQuerySystemInformation: every handle of every process (Wine
// answers GetProcessHandleCount with 0).
struct HandleEntry {
  ULONG process;
  BYTE objectType;
  BYTE flags;
  USHORT value;
  PVOID object;
  ACCESS_MASK access;
};
struct HandleTable {
  ULONG count;
  HandleEntry handles[1];
};
const ULONG kSystemHandleInformation = 16;
const LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// This process's handles; -1 when the system does not say.
long HandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) return static_cast<long>(count);
  auto query = reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  std::vector<char> table(1 << 16);
  ULONG needed = 0;
  LONG status;
  while ((status = query(kSystemHandleInformation, table.data(), static_cast<ULONG>(table.size()), &needed)) ==
         kInfoLengthMismatch) {
    if (table.size() >= (1u << 28)) return -1;
    table.resize(table.size() * 2);
  }
  if (status < 0) return -1;
  const HandleTable* handles = reinterpret_cast<const HandleTable*>(table.data());
  long own = 0;
  for (ULONG i = 0; i < handles->count; ++i) own += handles->handles[i].process == GetCurrentProcessId() ? 1 : 0;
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
