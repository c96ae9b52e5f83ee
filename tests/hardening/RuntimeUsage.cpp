/*
 * Measures free TLS indexes and busy heap bytes so that two moments can be compared, and keeps
 * system libraries loaded so that their loading and unloading does not disturb such a comparison.
 * The hold lasts as long as its CSystemLibraryHold object.
 */
#include "RuntimeUsage.h"

#include <stdlib.h>
#include <string.h>

// After the Windows definitions that it builds on.
#include <tlhelp32.h>

#include "veldrask/win32/ScopedHandle.h"

namespace {

// A process has at most 64 + 1024 TLS indexes.
const DWORD kMaxTlsIndexes = 1088;
const DWORD kMaxHeaps = 64;

// Takes indexes until none is left, then gives them all back, so for a moment other threads cannot
// get one.
DWORD CountFreeTlsIndexes() {
  DWORD taken[kMaxTlsIndexes];
  DWORD count = 0;
  while (count < kMaxTlsIndexes) {
    DWORD index = TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) break;
    taken[count++] = index;
  }
  for (DWORD i = 0; i < count; ++i) TlsFree(taken[i]);
  return count;
}

size_t BytesInUse(HANDLE heap) {
  size_t used = 0;
  PROCESS_HEAP_ENTRY entry = {};
  if (!HeapLock(heap)) return 0;
  while (HeapWalk(heap, &entry)) {
    if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) used += entry.cbData;
  }
  HeapUnlock(heap);
  return used;
}

// The backslash check keeps out folders that merely begin alike: C:\Windows\System32x\a.dll is not
// in C:\Windows\System32.
bool InFolder(const char* path, const char* folder) {
  size_t length = strlen(folder);
  return _strnicmp(path, folder, length) == 0 && path[length] == '\\';
}

}  // namespace

RuntimeUsage MeasureRuntimeUsage() {
  RuntimeUsage usage;
  // TLS first: taking the indexes above 64 gives the thread its expansion slots from the heap.
  usage.freeTlsIndexes = CountFreeTlsIndexes();
  HANDLE heaps[kMaxHeaps];
  DWORD count = GetProcessHeaps(kMaxHeaps, heaps);
  for (DWORD i = 0; i < count && i < kMaxHeaps; ++i) usage.heapBytes += BytesInUse(heaps[i]);
  return usage;
}

// Subtracts the smaller from the larger because size_t is unsigned: 100 and 160 give 60 in either
// order.
size_t HeapDifference(const RuntimeUsage& a, const RuntimeUsage& b) {
  return a.heapBytes > b.heapBytes ? a.heapBytes - b.heapBytes : b.heapBytes - a.heapBytes;
}

CSystemLibraryHold::CSystemLibraryHold(const std::vector<std::string>& libraries) {
  std::vector<HMODULE> loaded;
  for (const std::string& library : libraries) {
    if (HMODULE module = LoadLibraryA(library.c_str())) loaded.push_back(module);
  }
  // Must come before the FreeLibrary calls: the extra references taken here keep the system
  // modules, including those loaded as dependencies, in the process.
  HoldSystemModules();
  for (HMODULE module : loaded) FreeLibrary(module);
}

void CSystemLibraryHold::HoldSystemModules() {
  char system[MAX_PATH];
  UINT length = GetSystemDirectoryA(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  CScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0));
  if (!snapshot.IsValid()) return;
  MODULEENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Module32First(snapshot.Get(), &entry); more; more = Module32Next(snapshot.Get(), &entry)) {
    if (!InFolder(entry.szExePath, system)) continue;
    if (HMODULE module = LoadLibraryA(entry.szExePath)) m_held.push_back(module);
  }
}

CSystemLibraryHold::~CSystemLibraryHold() {
  for (HMODULE module : m_held) FreeLibrary(module);
}

// Digits before other text count, so "12x" gives 12, while "abc", "0", "-3" and 100000000 give the
// fallback.
int CountFromEnvironment(const char* name, int fallback) {
  const char* text = getenv(name);
  if (text == nullptr) return fallback;
  long count = strtol(text, nullptr, 10);
  return count > 0 && count < 100000000 ? static_cast<int>(count) : fallback;
}
