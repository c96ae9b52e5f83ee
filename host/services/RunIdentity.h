// The identity of a run: the machine, the time it started (UTC), how long it took, the module
// that collected and this host.
#pragma once

#include <stdint.h>

#include "host/output/ResultModel.h"

class CModuleSession;

// The host's own version, in every result it writes.
extern const char kHostVersion[];

class CRunClock {
public:
  // Starts the clock now.
  CRunClock();
  // The time of the start, UTC, ISO 8601 with milliseconds.
  const std::string& StartedAt() const { return m_startedAt; }
  int64_t ElapsedMicroseconds() const;

private:
  std::string m_startedAt;
  int64_t m_start;
};

// A steady clock in microseconds, for durations.
int64_t SteadyMicroseconds();

// Everything of the identity that this process knows: machine and its identity, start time, host
// version, code page. The module's part is FillModuleIdentity's; the duration is set when the run ends.
ResultIdentity HostIdentity(const CRunClock& clock);
// The module's name, version and description, asked with ZEP_CMD_GET_VERSION; false when the
// module does not answer it.
bool FillModuleIdentity(const CModuleSession& module, ResultIdentity* identity);
