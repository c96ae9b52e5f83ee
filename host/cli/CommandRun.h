// What a subcommand sets up before its work, in one order for all: the place of its result
// (when it writes one) and the log are opened first, so that a bad one is refused before
// anything runs; the workers that collect; and the module, when it runs in this process, loaded
// behind the in-process crash guard.
#pragma once

#include <memory>
#include <string>

#include "host/cli/HostOptions.h"
#include "host/cli/InProcessCrashGuard.h"
#include "host/output/OutputSink.h"
#include "host/services/HostRuntime.h"
#include "host/services/RunReporter.h"
#include "host/worker/WorkerCollection.h"

class CCommandRun {
public:
  explicit CCommandRun(const HostOptions& options);
  // Ends the module (FIN, unload) while the guard still watches.
  ~CCommandRun();
  CCommandRun(const CCommandRun&) = delete;
  CCommandRun& operator=(const CCommandRun&) = delete;

  // Opens the output place (when writesResult: --output, else standard output) and the log.
  // False with the reason said on standard error: the exit code is then kExitUsage.
  bool Open(bool writesResult);
  // Loads the module into this process and installs the parent entry, then sends ZEP_CMD_INIT
  // when initialize (and ZEP_CMD_VELDRASK_CLEAR before FIN when clearAtEnd). False with a
  // one-line reason.
  bool StartModule(bool initialize, bool clearAtEnd, std::string* error);
  // Sends CLEAR and FIN as StartModule asked and unloads the module.
  void EndModule();

  const HostOptions& Options() const { return m_options; }
  COutputSink& Out() { return m_out; }
  CRunReporter& Reporter() { return m_reporter; }
  CWorkerCollection& Workers() { return m_workers; }
  // The module in this process, after StartModule.
  CHostRuntime& Runtime() { return *m_runtime; }

private:
  const HostOptions& m_options;
  COutputSink m_out;
  CRunReporter m_reporter;
  CWorkerCollection m_workers;
  std::unique_ptr<CInProcessCrashGuard> m_guard;
  std::unique_ptr<CHostRuntime> m_runtime;
};
