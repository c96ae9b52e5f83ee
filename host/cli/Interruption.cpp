#include "host/cli/Interruption.h"

#include <string.h>

#include "host/cli/ExitCodes.h"
#include "veldrask/win32/WinApi.h"

namespace {

const char kMessage[] = "veldrask-host: interrupted\n";

// The handler runs on a thread of its own while the main thread may be anywhere, in an add-on
// too: it touches nothing but this buffer, which is written before the handler can need it.
char g_temporaryFile[MAX_PATH + 64];

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  RemoveInterruptedFile();
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kMessage, sizeof(kMessage) - 1, &written, nullptr);
  // Not ExitProcess: the libraries' detach code must not run while the main thread is inside
  // one of them.
  TerminateProcess(GetCurrentProcess(), kExitInterrupted);
  return TRUE;
}

}  // namespace

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void RemoveOnInterrupt(const std::string& temporaryFile) {
  size_t n = temporaryFile.size() < sizeof(g_temporaryFile) - 1 ? temporaryFile.size() : 0;
  memcpy(g_temporaryFile, temporaryFile.data(), n);
  g_temporaryFile[n] = '\0';
}

void RemoveInterruptedFile() {
  if (g_temporaryFile[0] != '\0') DeleteFileA(g_temporaryFile);
}
