/*
 * Words the outcome of a worker that crashed or ran too long, from its exit code or its time
 * limit.
 */
#include "host/worker/CrashNames.h"

#include <stdio.h>

namespace {

struct CodeName {
  uint32_t code;
  const char* name;
};

const CodeName kExceptions[] = {
    {0xC0000005u, "access violation"},
    {0xC00000FDu, "stack overflow"},
    {0xC000001Du, "illegal instruction"},
    {0xC0000096u, "privileged instruction"},
    {0xC0000094u, "integer division by zero"},
    {0xC0000095u, "integer overflow"},
    {0xC000008Cu, "array bounds exceeded"},
    {0xC000008Eu, "floating-point division by zero"},
    {0xC0000090u, "invalid floating-point operation"},
    {0xC0000006u, "in-page error"},
    {0xC0000409u, "stack buffer overrun"},
    {0xC0000374u, "heap corruption"},
    {0xC0000017u, "out of memory"},
    {0x80000003u, "breakpoint"},
    {0x80000002u, "misaligned data"},
    {0xE06D7363u, "C++ exception"},
};

// The C runtime's abort() ends the process with exit code 3.
const uint32_t kAbortExitCode = 3;

}  // namespace

std::string CrashOutcome(uint32_t code) {
  char hex[16];
  // Ten characters and the NUL, so the buffer of 16 is enough.
  snprintf(hex, sizeof(hex), "0x%08X", static_cast<unsigned>(code));
  for (const CodeName& exception : kExceptions) {
    if (exception.code == code) return std::string("crashed: ") + exception.name + " (" + hex + ")";
  }
  // Tested after the table, which holds no code 3.
  if (code == kAbortExitCode) return "crashed: abort (exit code 3)";
  // Codes from 0xC0000000 up are system error statuses: 0xC0000135 gives "crashed: exception
  // 0xC0000135", while 7 falls through to the plain exit code below.
  if (code >= 0xC0000000u) return std::string("crashed: exception ") + hex;
  return "crashed: the process ended with exit code " + std::to_string(code);
}

std::string TimeoutOutcome(double seconds) {
  char text[48];
  // %g drops needless zeros: 60.0 is written as 60 and 0.5 as 0.5.
  snprintf(text, sizeof(text), "timed out after %g s", seconds);
  return text;
}
