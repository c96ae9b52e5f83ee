#include "host/cli/Interruption.h"

#include "host/cli/ExitCodes.h"
#include "veldrask/win32/WinApi.h"

namespace {

const char kMessage[] = "veldrask-host: interrupted\n";

// The handler runs on a thread of its own while the main thread may be anywhere, in an add-on
// too: it touches nothing that the main thread may hold.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kMessage, sizeof(kMessage) - 1, &written, nullptr);
  // Not ExitProcess: the libraries' detach code must not run while the main thread is inside
  // one of them.
  TerminateProcess(GetCurrentProcess(), kExitInterrupted);
  return TRUE;
}

}  // namespace

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }
