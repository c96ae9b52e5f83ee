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
};

// INIT on construction; CLEAR (when a collection ran) and FIN on destruction.
class CInitializedModule {
public:
  explicit CInitializedModule(CModuleSession& module);
  ~CInitializedModule();
  CInitializedModule(const CInitializedModule&) = delete;
  CInitializedModule& operator=(const CInitializedModule&) = delete;

  // True when INIT succeeded; else false with the reason in *error.
  bool Ready(std::string* error) const;
  // Asks for a CLEAR before the FIN.
  void ClearOnExit() { m_clear = true; }

private:
  CModuleSession& m_module;
  int m_init;
  bool m_clear = false;
};
