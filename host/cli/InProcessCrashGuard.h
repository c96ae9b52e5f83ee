// The last words of the host when the module runs in its own process (--in-process, and the
// subcommands that only ask the module): an exception that nothing handles, or an abort(), is
// said in one line on standard error that names the step that ran (from the run's entry
// report), and the host ends with kExitFailed (the output's temporary file goes with it). Wine's
// crash report never starts, so standard output keeps only the result. An attached debugger
// sees the exception first.
#pragma once

class CRunReporter;

class CInProcessCrashGuard {
public:
  // Installs the handlers; reporter must outlive the guard.
  explicit CInProcessCrashGuard(CRunReporter& reporter);
  // Puts back the handlers that were there before.
  ~CInProcessCrashGuard();
  CInProcessCrashGuard(const CInProcessCrashGuard&) = delete;
  CInProcessCrashGuard& operator=(const CInProcessCrashGuard&) = delete;

private:
  void* m_previousFilter;
  void (*m_previousAbort)(int);
  unsigned m_previousErrorMode;
};
