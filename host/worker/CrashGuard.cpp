#include "host/worker/CrashGuard.h"

#include <signal.h>

#include "host/worker/CrashNames.h"
#include "host/worker/WorkerProtocol.h"

namespace {

// Where the crash frame goes: the handlers have no other way to be told.
HANDLE g_channel = nullptr;

// Written with what is at hand: the process may be out of stack or its heap broken.
void Report(uint32_t code) {
  unsigned char frame[12];
  const uint32_t words[3] = {static_cast<uint32_t>(FrameType::kCrash), 4, code};
  for (int w = 0; w < 3; ++w) {
    for (int b = 0; b < 4; ++b) frame[w * 4 + b] = static_cast<unsigned char>(words[w] >> (8 * b));
  }
  DWORD written = 0;
  if (g_channel != nullptr) WriteFile(g_channel, frame, sizeof(frame), &written, nullptr);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  uint32_t code = exception != nullptr && exception->ExceptionRecord != nullptr
                      ? static_cast<uint32_t>(exception->ExceptionRecord->ExceptionCode)
                      : 0xC0000005u;
  Report(code);
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

void OnAbort(int) {
  Report(3);
  TerminateProcess(GetCurrentProcess(), 3);
}

}  // namespace

void InstallCrashGuard(HANDLE channel) {
  g_channel = channel;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(OnUnhandledException);
  signal(SIGABRT, OnAbort);
}
