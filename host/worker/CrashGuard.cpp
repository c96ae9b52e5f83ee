#include "host/worker/CrashGuard.h"

#include <signal.h>

#include "host/worker/WorkerChannel.h"

namespace {

// Where the crash frame goes: the handlers have no other way to be told.
CWorkerChannel* g_channel = nullptr;

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  uint32_t code = exception != nullptr && exception->ExceptionRecord != nullptr
                      ? static_cast<uint32_t>(exception->ExceptionRecord->ExceptionCode)
                      : 0xC0000005u;
  if (g_channel != nullptr) g_channel->SendCrash(code);
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

// The C runtime's abort() ends the process with exit code 3.
void OnAbort(int) {
  if (g_channel != nullptr) g_channel->SendCrash(3);
  TerminateProcess(GetCurrentProcess(), 3);
}

}  // namespace

void InstallCrashGuard(CWorkerChannel* channel) {
  g_channel = channel;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(OnUnhandledException);
  signal(SIGABRT, OnAbort);
}
