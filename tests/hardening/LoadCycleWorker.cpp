// hardening_load_cycle_worker LIBRARY CYCLES RESULT: loads and frees LIBRARY (a path) CYCLES
// times in a process of its own and writes one line for LoadCyclesTest into the file RESULT:
//   usage <free TLS indexes> <heap bytes> after cycle 10, then the same after the last cycle
//   failed <reason>
// Built with the static runtime and without the SDK, so that nothing but the library itself can
// keep the shared C++ runtime loaded between the cycles.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "RuntimeUsage.h"

namespace {

const int kBaselineCycle = 10;

// Loads and frees the library once; false with the reason in failure.
bool LoadAndFree(const char* path, int cycle, char* failure, size_t size) {
  HMODULE library = LoadLibraryA(path);
  if (library == nullptr) {
    snprintf(failure, size, "cycle %d: LoadLibraryA failed with %lu", cycle, GetLastError());
    return false;
  }
  FreeLibrary(library);
  if (GetModuleHandleA(path) != nullptr) {
    snprintf(failure, size, "cycle %d: the library is still loaded after FreeLibrary", cycle);
    return false;
  }
  return true;
}

// Runs the cycles; the result line, without its line end.
std::string Cycles(const char* path, int cycles) {
  char text[200];
  CSystemLibraryHold systemLibraries({path});
  RuntimeUsage baseline;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    if (!LoadAndFree(path, cycle, text, sizeof(text))) return std::string("failed ") + text;
    if (cycle == kBaselineCycle) baseline = MeasureRuntimeUsage();
  }
  RuntimeUsage last = MeasureRuntimeUsage();
  snprintf(text, sizeof(text), "usage %lu %lu %lu %lu", static_cast<unsigned long>(baseline.freeTlsIndexes),
           static_cast<unsigned long>(baseline.heapBytes), static_cast<unsigned long>(last.freeTlsIndexes),
           static_cast<unsigned long>(last.heapBytes));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || atoi(argv[2]) <= kBaselineCycle) {
    fprintf(stderr, "usage: hardening_load_cycle_worker LIBRARY CYCLES(more than %d) RESULT\n", kBaselineCycle);
    return 2;
  }
  std::string line = Cycles(argv[1], atoi(argv[2])) + "\n";
  FILE* result = fopen(argv[3], "wb");
  if (result == nullptr) return 2;
  bool written = fwrite(line.data(), 1, line.size(), result) == line.size();
  return fclose(result) == 0 && written ? 0 : 2;
}
