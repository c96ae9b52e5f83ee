#include "host/agent/AgentStop.h"

#include <atomic>

#include "host/agent/AgentLog.h"
#include "host/cli/ExitCodes.h"
#include "veldrask/win32/WinApi.h"

namespace {

const char kInterrupted[] = "stop: interrupted (Ctrl-C or the console closing)";
const char kInterruptedLine[] = "veldrask-host: interrupted\n";

// Set up before any thread can end the agent, and never torn down: the end may come while
// static objects are destroyed.
struct EndState {
  EndState() { InitializeCriticalSection(&commit); }
  CRITICAL_SECTION commit;
  std::atomic<CAgentLog*> log{nullptr};
  std::atomic<void (*)(unsigned)> beforeEnd{nullptr};
};

EndState& State() {
  static EndState* state = new EndState();
  return *state;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kInterruptedLine, sizeof(kInterruptedLine) - 1, &written, nullptr);
  EndAgent(kInterrupted, kExitInterrupted);
}

}  // namespace

CAgentCommit::CAgentCommit() { EnterCriticalSection(&State().commit); }

CAgentCommit::~CAgentCommit() { LeaveCriticalSection(&State().commit); }

void SetLogOfEnd(CAgentLog* log) { State().log = log; }

void SetBeforeEnd(void (*beforeEnd)(unsigned exitCode)) { State().beforeEnd = beforeEnd; }

void EndAgent(const char* line, unsigned exitCode) {
  EndState& state = State();
  // Whatever a run is writing is finished first; then nothing else is.
  EnterCriticalSection(&state.commit);
  if (CAgentLog* log = state.log) log->WriteUrgent(line);
  if (void (*beforeEnd)(unsigned) = state.beforeEnd) beforeEnd(exitCode);
  // Not ExitProcess: the libraries' detach code must not run while another thread is inside one.
  TerminateProcess(GetCurrentProcess(), exitCode);
  for (;;) Sleep(INFINITE);
}

void InstallAgentInterruptHandler() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }
