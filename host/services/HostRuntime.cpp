#include "host/services/HostRuntime.h"

#include "host/output/ConsoleOutput.h"

CHostRuntime::CHostRuntime(const RuntimeSettings& settings)
    : m_settings(settings),
      m_progress(StdErr(), CProgressDisplay::ModeFor(StdErr(), settings.quiet)),
      m_wmi(static_cast<unsigned long>(settings.wmiTimeoutSeconds * 1000.0)),
      m_services(m_log, m_progress, m_report, m_wmi, settings.verbose && !settings.quiet) {
  m_wmi.SetServices(&m_services);
}

CHostRuntime::~CHostRuntime() {
  if (m_initialized) {
    CCommandPacket reply;
    if (m_clearOnExit) m_module.Send(ZEP_CMD_VELDRASK_CLEAR, &reply);
    CCommandPacket finReply;
    m_module.Send(ZEP_CMD_FIN, &finReply);
  }
  InstallHostServices(nullptr);
  m_progress.Finish();
  if (!m_log.DiscardIfEmpty() && !m_log.Path().empty() && !m_settings.quiet) {
    StdErr().Write("veldrask-host: log written to " + m_log.Path() + "\n");
  }
}

bool CHostRuntime::Start(std::string* error) {
  if (!m_log.Open(m_settings.logPath, error)) return false;
  InstallHostServices(&m_services);
  return m_module.Open(m_settings.modulePath, error);
}

bool CHostRuntime::StartInitialized(bool clearOnExit, std::string* error) {
  if (!Start(error)) return false;
  CCommandPacket reply;
  int result = m_module.Send(ZEP_CMD_INIT, &reply);
  if (result != ZEP_STATUS_SUCCESS) {
    *error = "the module refused ZEP_CMD_INIT (status " + std::to_string(result) + ")";
    return false;
  }
  m_initialized = true;
  m_clearOnExit = clearOnExit;
  return true;
}
