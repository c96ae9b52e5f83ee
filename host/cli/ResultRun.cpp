#include "host/cli/ResultRun.h"

#include "host/cli/Commands.h"

CResultRun::CResultRun(const HostOptions& options)
    : m_options(options),
      m_reporter(options.quiet, options.verbose),
      m_workers(m_reporter, options.entryTimeoutSeconds) {
  m_result.hasIdentity = m_result.hasEntries = true;
  m_result.identity = HostIdentity(m_clock);
}

bool CResultRun::Open() {
  std::string error;
  if (!OpenResultPlace(m_options, &m_out, &error) || !OpenLog(m_options, m_reporter, &error)) {
    Refuse(error);
    return false;
  }
  return true;
}

int CResultRun::Finish() {
  m_result.entries = m_reporter.Report().TakeRows();
  m_result.identity.durationMicroseconds = m_clock.ElapsedMicroseconds();
  bool whole = WarnFailedEntries(m_result, m_reporter);
  std::string error;
  if (!WriteResult(m_result, m_options, m_out, &error)) return Fail(error);
  // The last worker releases the add-ons and children while the result was written.
  whole = m_workers.Release() && whole;
  if (!m_reporter.LogWritten(&error)) return Fail(error);
  return whole ? kExitSuccess : kExitPartial;
}
