// Everything a subcommand that talks to the module needs, created in dependency order: the log
// writer, the progress display, the entry report, the services behind the parent entry, and the
// loaded module (last, so that it goes first: no record can reach services that are gone).
#pragma once

#include <string>

#include "host/EntryReport.h"
#include "host/HostOptions.h"
#include "host/HostServices.h"
#include "host/LogWriter.h"
#include "host/ModuleSession.h"
#include "host/ProgressDisplay.h"
#include "host/WmiService.h"

class CHostRuntime {
public:
  explicit CHostRuntime(const HostOptions& options);
  ~CHostRuntime();
  CHostRuntime(const CHostRuntime&) = delete;
  CHostRuntime& operator=(const CHostRuntime&) = delete;

  // Opens the log file and loads the module. False with a one-line reason in *error.
  bool Start(std::string* error);
  // Start, then ZEP_CMD_INIT; the runtime sends ZEP_CMD_FIN when it goes, after a
  // ZEP_CMD_VELDRASK_CLEAR when clearOnExit is set. False with a one-line reason in *error.
  bool StartInitialized(bool clearOnExit, std::string* error);

  CModuleSession& Module() { return m_module; }
  CEntryReport& Report() { return m_report; }
  CProgressDisplay& Progress() { return m_progress; }
  CHostServices& Services() { return m_services; }

private:
  const HostOptions& m_options;
  CLogWriter m_log;
  CProgressDisplay m_progress;
  CEntryReport m_report;
  CWmiService m_wmi;
  CHostServices m_services;
  CModuleSession m_module;
  bool m_initialized = false;
  bool m_clearOnExit = false;
};
