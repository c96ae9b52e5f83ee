/*
 * Cuts the running program's path after its last backslash; none gives "".
 */
#include "bench/BenchFiles.h"

#include "veldrask/win32/WinApi.h"

std::string BinDir() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, n);
  return dir.substr(0, dir.find_last_of('\\') + 1);
}
