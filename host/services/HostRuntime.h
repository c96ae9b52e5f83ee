// Everything a subcommand that talks to the module needs, created in dependency order: the log
// writer, the progress display, the entry report, the services behind the parent entry, and the
// loaded module (last, so that it goes first: no record can reach services that are gone).
#pragma once

#include <string>

#include "host/services/EntryReport.h"
#include "host/services/HostServices.h"
#include "host/services/LogWriter.h"
#include "host/services/ModuleSession.h"
#include "host/services/ProgressDisplay.h"
#include "host/services/WmiService.h"

// What the runtime is told by the command line.
struct RuntimeSettings {
  std::string modulePath;  // empty: VELDRASK.dll beside the program
  std::string logPath;     // the log file to write
  bool quiet = false;      // no progress and no notes on standard error
  bool verbose = false;    // log lines shown live on standard error
  double wmiTimeoutSeconds = 10.0;
};

class CHostRuntime {
public:
  explicit CHostRuntime(const RuntimeSettings& settings);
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
  RuntimeSettings m_settings;
  CLogWriter m_log;
  CProgressDisplay m_progress;
  CEntryReport m_report;
  CWmiService m_wmi;
  CHostServices m_services;
  CModuleSession m_module;
  bool m_initialized = false;
  bool m_clearOnExit = false;
};
