// How the agent ends when it is told to (Ctrl-C and the console closing in the foreground, stop
// and shutdown of the service): at once, as an interrupted collection ends, from the thread
// that was told. A worker that collects ends with the process; a run's temporary files go with
// it (TemporaryFile.h). Only the writing of a run's outputs and state is waited for, so that
// what a shipper and the next start read is always whole.
#pragma once

class CAgentLog;

// Holds off the end while a run writes its outputs and state.
class CAgentCommit {
public:
  CAgentCommit();
  ~CAgentCommit();
  CAgentCommit(const CAgentCommit&) = delete;
  CAgentCommit& operator=(const CAgentCommit&) = delete;
};

// The log that the end writes its line to (null: none).
void SetLogOfEnd(CAgentLog* log);
// Called just before the process ends with the exit code (the service reports its status).
void SetBeforeEnd(void (*beforeEnd)(unsigned exitCode));
// Ends the agent: line in the log, a commit waited for, beforeEnd, then the process ends with
// exitCode. Safe from any thread at any time.
[[noreturn]] void EndAgent(const char* line, unsigned exitCode);
// Ctrl-C, Ctrl-Break and the console closing end the foreground agent with exit code 130.
void InstallAgentInterruptHandler();
