// What a library could lose for good each time it is loaded and freed: TLS indexes and heap.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "veldrask/win32/WinApi.h"

struct RuntimeUsage {
  DWORD freeTlsIndexes = 0;  // every index that TlsAlloc still hands out
  size_t heapBytes = 0;      // bytes in blocks in use, over all heaps of the process
};

// Counts the free TLS indexes by taking them all and giving them back (the next free index alone
// would not do: Wine's ucrtbase frees one index on every unload, which hides a lost one), then
// sums the heaps. Allocates nothing on the heap but, at the first call, the thread's TLS slots.
RuntimeUsage MeasureRuntimeUsage();

// |a - b| of two heap figures.
size_t HeapDifference(const RuntimeUsage& a, const RuntimeUsage& b);

// Holds the system libraries that libraries import, until destruction: they then stay loaded as
// in any host that uses them itself, and their own costs of coming and going stay out of the
// figures, so that only what the libraries and their C++ runtime leave behind is measured.
class CSystemLibraryHold {
public:
  // Loads each of libraries (paths), holds every module of the system folder that the process
  // has loaded then, and frees the libraries again.
  explicit CSystemLibraryHold(const std::vector<std::string>& libraries);
  ~CSystemLibraryHold();
  CSystemLibraryHold(const CSystemLibraryHold&) = delete;
  CSystemLibraryHold& operator=(const CSystemLibraryHold&) = delete;

private:
  void HoldSystemModules();

  std::vector<HMODULE> m_held;
};

// The number in environment variable name, or fallback when it is not set to a positive number.
int CountFromEnvironment(const char* name, int fallback);
