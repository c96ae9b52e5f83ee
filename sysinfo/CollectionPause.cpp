#include "sysinfo/CollectionPause.h"

#include "veldrask/win32/WinApi.h"

const char kPauseVariable[] = "VELDRASK_PAUSE_MS";

namespace {
const DWORD kDefaultPauseMs = 500;
const DWORD kMaxPauseMs = 60000;

// The variable's value when it is a plain decimal number within range, else the default.
DWORD PauseMilliseconds() {
  char text[16];
  DWORD n = GetEnvironmentVariableA(kPauseVariable, text, sizeof(text));
  if (n == 0 || n >= sizeof(text)) return kDefaultPauseMs;
  DWORD value = 0;
  for (DWORD i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return kDefaultPauseMs;
    value = value * 10 + static_cast<DWORD>(text[i] - '0');
    if (value > kMaxPauseMs) return kDefaultPauseMs;
  }
  return value;
}
}  // namespace

void PauseCollection() { Sleep(PauseMilliseconds()); }
