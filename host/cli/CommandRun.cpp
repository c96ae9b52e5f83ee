/*
 * Sets up what a subcommand needs and takes it down again. The reporter is built before the
 * workers, which are given it, and the module is loaded only on request.
 */
#include "host/cli/CommandRun.h"

#include "host/cli/Commands.h"

CCommandRun::CCommandRun(const HostOptions& options)
    : m_options(options),
      m_reporter(options.quiet, options.verbose),
      m_workers(m_reporter, options.entryTimeoutSeconds) {}

CCommandRun::~CCommandRun() { EndModule(); }

bool CCommandRun::Open(bool writesResult) {
  std::string error;
  // The log is not opened once the output place has failed, so one reason is said.
  if ((writesResult && !OpenResultPlace(m_options, &m_out, &error)) ||
      (!m_options.logPath.empty() && !m_reporter.OpenLog(m_options.logPath, &error))) {
    Refuse(error);
    return false;
  }
  return true;
}

bool CCommandRun::StartModule(bool initialize, bool clearAtEnd, std::string* error) {
  // The guard is made before the runtime and kept by EndModule, so it covers loading and
  // unloading, and a later StartModule uses it again.
  if (!m_guard) m_guard.reset(new CInProcessCrashGuard(m_reporter));
  m_runtime.reset(new CHostRuntime(SettingsOf(m_options), m_reporter));
  return initialize ? m_runtime->StartInitialized(clearAtEnd, error) : m_runtime->Start(error);
}

void CCommandRun::EndModule() { m_runtime.reset(); }
