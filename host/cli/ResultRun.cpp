/*
 * Frames a collecting run: the constructor marks and identifies the result, and Finish completes,
 * writes and judges it.
 */
#include "host/cli/ResultRun.h"

#include "host/cli/Commands.h"

CResultRun::CResultRun(const HostOptions& options) : CCommandRun(options) {
  m_result.hasIdentity = m_result.hasEntries = true;
  m_result.identity = HostIdentity(m_clock);
}

int CResultRun::Finish() {
  // The rows must be in the result before the warnings and the writing, which both read them from
  // there.
  m_result.entries = Reporter().Report().TakeRows();
  m_result.identity.durationMicroseconds = m_clock.ElapsedMicroseconds();
  bool whole = WarnFailedEntries(m_result, Reporter());
  std::string error;
  if (!WriteResult(m_result, Options(), Out(), &error)) return Fail(error);
  // The last worker releases the add-ons and children while the result was written.
  whole = Workers().Release() && whole;
  // Release() stands left of the && above, so it runs even when an entry has failed.
  if (!Reporter().LogWritten(&error)) return Fail(error);
  return whole ? kExitSuccess : kExitPartial;
}
