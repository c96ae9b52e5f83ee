// The collection agent: the same program run for months, in the foreground or as a service. It
// reads its configuration file, opens its log, takes each schedule's state from the state
// folder, and runs each schedule when it is due (its interval after its last run, plus a random
// splay), until it is stopped (AgentStop.h) or has run each schedule as often as asked. A change
// of the configuration file is taken at the next run, or at once when reload is signalled; a
// changed file that cannot be used is said in the log and the one before stays in use.
#pragma once

#include <stdint.h>

#include <string>

#include "veldrask/win32/WinApi.h"

struct AgentOptions {
  std::string configPath;  // the configuration file, a full path
  uint32_t runs = 0;       // each schedule's runs before the agent ends; 0: until stopped
  bool echo = true;        // the log's lines also on standard error
  HANDLE reload = nullptr; // signalled: read the configuration file again now (may be null)
};

struct AgentEnd {
  int exitCode = 0;    // HostExitCode: 0, 1, 2 (the configuration), 3 (a run was partial)
  std::string reason;  // one line when the agent could not start
};

// Runs the agent; returns once it has run as often as asked, or could not start.
AgentEnd RunAgent(const AgentOptions& options);
