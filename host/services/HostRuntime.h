// Everything a subcommand that talks to the module needs, created in dependency order: the
// services behind the parent entry (reporting to an observer) and the loaded module (last, so
// that it goes first: no record can reach services that are gone).
#pragma once

#include <string>

#include "host/services/HostServices.h"
#include "host/services/ModuleSession.h"
#include "host/services/WmiService.h"

class CCollectionObserver;

// What the runtime is told by the command line.
struct RuntimeSettings {
  std::string modulePath;  // empty: VELDRASK.dll beside the program
  double wmiTimeoutSeconds = 10.0;
};

class CHostRuntime {
public:
  CHostRuntime(const RuntimeSettings& settings, CCollectionObserver& observer);
  // Sends ZEP_CMD_FIN after a successful StartInitialized (after ZEP_CMD_VELDRASK_CLEAR when
  // asked for), then unloads the module.
  ~CHostRuntime();
  CHostRuntime(const CHostRuntime&) = delete;
  CHostRuntime& operator=(const CHostRuntime&) = delete;

  // Loads the module and installs the parent entry. False with a one-line reason in *error.
  bool Start(std::string* error);
  // Start, then ZEP_CMD_INIT. False with a one-line reason in *error.
  bool StartInitialized(bool clearOnExit, std::string* error);
  // ZEP_CMD_INIT after Start. False with a one-line reason in *error.
  bool Initialize(bool clearOnExit, std::string* error);
  // Sends ZEP_CMD_VELDRASK_CLEAR (when asked for) and ZEP_CMD_FIN now instead of at the end.
  void Finish();
  // The two halves of Finish: CLEAR when asked for (false when it was not), then FIN.
  bool Clear();
  void Fin();

  CModuleSession& Module() { return m_module; }
  CHostServices& Services() { return m_services; }

private:
  CWmiService m_wmi;
  CHostServices m_services;
  CModuleSession m_module;
  std::string m_modulePath;
  bool m_initialized = false;
  bool m_clearOnExit = false;
};
