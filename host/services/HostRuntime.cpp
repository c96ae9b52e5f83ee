#include "host/HostRuntime.h"

#include "host/ConsoleOutput.h"

CHostRuntime::CHostRuntime(const HostOptions& options)
    : m_options(options),
      m_progress(StdErr(), CProgressDisplay::ModeFor(StdErr(), options.quiet)),
      m_wmi(static_cast<unsigned long>(options.wmiTimeoutSeconds * 1000.0)),
      m_services(m_log, m_progress, m_report, m_wmi, options.verbose && !options.quiet) {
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
  if (!m_log.DiscardIfEmpty() && !m_log.Path().empty() && !m_options.quiet) {
    StdErr().Write("veldrask-host: log written to " + m_log.Path() + "\n");
  }
}

bool CHostRuntime::Start(std::string* error) {
  std::string logPath = m_options.logPath.empty() ? DefaultLogPath(m_options.outputPath) : m_options.logPath;
  if (!m_log.Open(logPath, error)) return false;
  InstallHostServices(&m_services);
  return m_module.Open(m_options.modulePath, error);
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
