/*
 * Opens the module, starts it and ends it in order, with the host's services in place all the
 * while. Start must come before Initialize. The two flags remember what is still to be sent, so
 * Finish may be called by hand and again by the destructor.
 */
#include "host/services/HostRuntime.h"

CHostRuntime::CHostRuntime(const RuntimeSettings& settings, CCollectionObserver& observer)
    : m_wmi(static_cast<unsigned long>(settings.wmiTimeoutSeconds * 1000.0)), m_services(observer, m_wmi) {
  m_wmi.SetServices(&m_services);
  m_modulePath = settings.modulePath;
}

CHostRuntime::~CHostRuntime() {
  // The services stay installed until the closing commands are sent, because the module may still
  // call the parent entry while it answers them.
  Finish();
  InstallHostServices(nullptr);
}

bool CHostRuntime::Start(std::string* error) {
  InstallHostServices(&m_services);
  return m_module.Open(m_modulePath, error);
}

bool CHostRuntime::StartInitialized(bool clearOnExit, std::string* error) {
  return Start(error) && Initialize(clearOnExit, error);
}

bool CHostRuntime::Initialize(bool clearOnExit, std::string* error) {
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

void CHostRuntime::Finish() {
  Clear();
  Fin();
}

bool CHostRuntime::Clear() {
  if (!m_initialized || !m_clearOnExit) return false;
  m_clearOnExit = false;
  CCommandPacket reply;
  m_module.Send(ZEP_CMD_VELDRASK_CLEAR, &reply);
  return true;
}

void CHostRuntime::Fin() {
  if (!m_initialized) return;
  m_initialized = false;
  m_clearOnExit = false;
  CCommandPacket reply;
  m_module.Send(ZEP_CMD_FIN, &reply);
}
