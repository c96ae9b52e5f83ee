/*
 * Turns an unhandled exception or an abort() in the worker into a crash frame on the channel, then
 * ends the process. InstallCrashGuard puts the channel, the command thread's id and the thread
 * query in globals before it sets the handlers, because those are given no context of their own.
 * Both handlers pass through Report, which works out thread, culprit and module and sends them,
 * and then terminate the process themselves.
 */
#include "host/worker/CrashGuard.h"

#include <signal.h>
#include <string.h>

#include "host/worker/LoadedLibraries.h"
#include "host/worker/WorkerChannel.h"

namespace {

// What the handlers have: they can be told nothing else.
CWorkerChannel* g_channel = nullptr;
DWORD g_mainThread = 0;
// NtQueryInformationThread, for the address a thread started at.
using QueryThread = LONG(WINAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
QueryThread g_queryThread = nullptr;
const ULONG kThreadStartAddress = 9;  // ThreadQuerySetWin32StartAddress
char g_modulePath[MAX_PATH * 2];

// Gives 0 when the query is not available or fails; LibraryAt finds no library for 0, since no
// noted module has base 0.
uintptr_t ThreadStart() {
  void* start = nullptr;
  if (g_queryThread == nullptr || g_queryThread(GetCurrentThread(), kThreadStartAddress, &start, sizeof(start),
                                                nullptr) != 0) {
    return 0;
  }
  return reinterpret_cast<uintptr_t>(start);
}

// The file name of the module that holds address, or null.
const char* ModuleAt(uintptr_t address) {
  HMODULE module = nullptr;
  if (address == 0 || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                          reinterpret_cast<LPCWSTR>(address), &module)) {
    return nullptr;
  }
  DWORD n = GetModuleFileNameA(module, g_modulePath, sizeof(g_modulePath) - 1);
  if (n == 0) return nullptr;
  g_modulePath[n] = '\0';
  // The result points into g_modulePath, so it holds until the next call. For C:\a\b.dll it is
  // b.dll.
  const char* name = g_modulePath;
  for (const char* p = g_modulePath; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return name;
}

void Report(uint32_t code, uintptr_t address) {
  if (g_channel == nullptr) return;
  WorkerCrash crash;
  crash.code = code;
  crash.threadId = GetCurrentThreadId();
  crash.mainThread = crash.threadId == g_mainThread;
  crash.address = address;
  const char* culprit = address != 0 ? LibraryAt(address, &crash.culpritKind) : nullptr;
  // Code outside the noted libraries, such as a system DLL, is laid to the library whose code
  // started this thread. The main thread has no such fallback.
  if (culprit == nullptr && !crash.mainThread) culprit = LibraryAt(ThreadStart(), &crash.culpritKind);
  // LibraryAt leaves the kind untouched when it finds nothing.
  if (culprit == nullptr) crash.culpritKind = WorkerCrash::Culprit::kNone;
  g_channel->SendCrash(crash, culprit, ModuleAt(address));
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception != nullptr ? exception->ExceptionRecord : nullptr;
  uint32_t code = record != nullptr ? static_cast<uint32_t>(record->ExceptionCode) : 0xC0000005u;
  Report(code, record != nullptr ? reinterpret_cast<uintptr_t>(record->ExceptionAddress) : 0);
  // Ends the process here, without the DLLs' detach code, so that the exit code is the
  // exception's.
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

// The C runtime's abort() ends the process with exit code 3.
void OnAbort(int) {
  // An abort carries no address, so a culprit can come only from the thread's start.
  Report(3, 0);
  TerminateProcess(GetCurrentProcess(), 3);
}

}  // namespace

void InstallCrashGuard(CWorkerChannel* channel) {
  g_channel = channel;
  g_mainThread = GetCurrentThreadId();
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll != nullptr) {
    g_queryThread = reinterpret_cast<QueryThread>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationThread")));
  }
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(OnUnhandledException);
  signal(SIGABRT, OnAbort);
}
