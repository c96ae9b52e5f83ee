// One run of an agent schedule: its categories collected in workers as collect collects them,
// then its outputs written (the OpenMetrics textfile, the JSON lines, snapshot or differential
// against the schedule's last collection, the run's archive) and its state; every step and
// every problem said in the agent's log.
#pragma once

#include "host/agent/AgentConfig.h"
#include "host/agent/ScheduleState.h"

class CAgentLog;

struct RunReport {
  bool collected = false;     // the collection ran and gave a result
  bool partial = false;       // an entry failed
  bool outputsWritten = false;  // every output and the state were written
};

// The textfile a schedule writes in its textfile folder.
std::string TextfilePath(const ScheduleConfig& schedule);

// Runs schedule once; state is its state before the run and after it.
RunReport RunSchedule(const AgentConfig& config, const ScheduleConfig& schedule, ScheduleState* state, CAgentLog& log);
