/*
 * Checks the text of one environment variable digit by digit and words a warning when it does not
 * fit.
 */
#include "host/services/PauseSetting.h"

#include "veldrask/win32/WinApi.h"

namespace {
const char kPauseVariable[] = "VELDRASK_PAUSE_MS";
const unsigned long kMaxPauseMs = 60000;
}  // namespace

std::string PauseSettingProblem() {
  char text[256];
  DWORD n = GetEnvironmentVariableA(kPauseVariable, text, sizeof(text));
  // A variable that is set but empty also gives 0, and so no warning.
  if (n == 0) return std::string();
  std::string value = n < sizeof(text) ? std::string(text, n) : std::string(text, sizeof(text) - 1) + "...";
  bool usable = n < 16;
  unsigned long pause = 0;
  for (DWORD i = 0; usable && i < n; ++i) {
    usable = text[i] >= '0' && text[i] <= '9';
    // The limit is tested after each digit, so pause cannot overflow: "60001" stops at 6000 * 10 +
    // 1.
    pause = pause * 10 + static_cast<unsigned long>(text[i] - '0');
    usable = usable && pause <= kMaxPauseMs;
  }
  if (usable) return std::string();
  return std::string(kPauseVariable) + "=" + value +
         " is not a number of milliseconds from 0 to 60000: the module pauses 500 ms";
}
