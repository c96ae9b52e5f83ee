// Tells a service that its parameters changed (SERVICE_CONTROL_PARAMCHANGE), with the result
// checked, which Wine's sc does not report. Usage: agent_service_paramchange NAME; exit code 0
// when the service took it.
#include <stdio.h>

#include "veldrask/win32/WinApi.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: agent_service_paramchange NAME\n");
    return 2;
  }
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = manager ? OpenServiceA(manager, argv[1], SERVICE_PAUSE_CONTINUE) : nullptr;
  SERVICE_STATUS status;
  bool told = service != nullptr && ControlService(service, SERVICE_CONTROL_PARAMCHANGE, &status);
  if (!told) fprintf(stderr, "agent_service_paramchange: error %lu\n", GetLastError());
  if (service) CloseServiceHandle(service);
  if (manager) CloseServiceHandle(manager);
  return told ? 0 : 1;
}
