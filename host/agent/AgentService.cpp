/*
 * Runs the agent under the Service Control Manager, and installs or removes that service.
 * RunAgentService fills g_service and hands ServiceMain to the dispatcher; ServiceMain registers
 * OnControl, checks the configuration and stays in RunAgent until the agent ends. Controls arrive
 * on another thread: stop and shutdown end the process from there through EndAgent, while a
 * parameter change only sets the reload event. SERVICE_STOPPED is therefore reported either by the
 * hook given to SetBeforeEnd or by ServiceMain itself.
 */
#include "host/agent/AgentService.h"

#include "host/agent/Agent.h"
#include "host/agent/AgentConfig.h"
#include "host/agent/AgentStop.h"
#include "host/output/SystemText.h"
#include "host/output/TextCodec.h"
#include "veldrask/win32/ScopedResource.h"

const char kDefaultServiceName[] = "veldrask";

namespace {

const char kDisplayName[] = "VELDRASK collection agent";
const wchar_t kDescription[] =
    L"Collects this machine's system information on the schedules of its configuration file and writes "
    L"metrics, JSON lines and archives.";
const wchar_t kEventSource[] = L"veldrask-host";
const DWORD kStopHintMs = 10000;
const DWORD kStopWaitMs = 30000;
const size_t kMostNameLength = 64;

struct ServiceHandleTraits {
  using Type = SC_HANDLE;
  static Type Null() { return nullptr; }
  static bool IsValid(Type handle) { return handle != nullptr; }
  static void Free(Type handle) { CloseServiceHandle(handle); }
};
using CServiceHandle = CScopedResource<ServiceHandleTraits>;

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  // The length -1 converts the terminating zero too, which the extra character has room for and
  // the resize cuts off. Text is read in the ANSI code page; a failed conversion gives an empty
  // string.
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return wide;
}

// What the service's own threads share with its control handler.
struct ServiceState {
  // Must outlive the dispatcher call: the service table points into this string.
  std::wstring name;
  std::string configPath;
  SERVICE_STATUS_HANDLE status = nullptr;
  HANDLE reload = nullptr;
  // Raised with each pending report, which the manager takes as a sign of progress.
  DWORD checkPoint = 0;
};
ServiceState g_service;

void Report(DWORD state, DWORD exitCode, DWORD specificCode) {
  SERVICE_STATUS status = {};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  // Stop, shutdown and parameter changes are accepted only while running, when the reload event
  // and the end hook are already set up.
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PARAMCHANGE : 0;
  status.dwWin32ExitCode = exitCode;
  status.dwServiceSpecificExitCode = specificCode;
  bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
  status.dwCheckPoint = pending ? ++g_service.checkPoint : 0;
  status.dwWaitHint = pending ? kStopHintMs : 0;
  SetServiceStatus(g_service.status, &status);
}

// SERVICE_STOPPED for the agent's exit code: 0 as it is, others as the service's own code.
void ReportStopped(unsigned exitCode) {
  if (exitCode == 0) {
    Report(SERVICE_STOPPED, NO_ERROR, 0);
  } else {
    // The manager looks at the specific code only beside this error: exit code 2 goes out as
    // ERROR_SERVICE_SPECIFIC_ERROR with 2.
    Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, exitCode);
  }
}

// A reason the service could not start, where an administrator looks for it.
void ReportProblem(const std::string& line) {
  // A service has no console to write to, so the line goes to the event log; if that cannot be
  // opened, it is dropped.
  HANDLE source = RegisterEventSourceW(nullptr, kEventSource);
  if (source == nullptr) return;
  std::wstring text = Wide(line);
  const wchar_t* strings[] = {text.c_str()};
  ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      // Reported first, since EndAgent may have to wait for a run that is writing its outputs.
      // EndAgent does not return, so control does not fall into the next case.
      Report(SERVICE_STOP_PENDING, NO_ERROR, 0);
      EndAgent(control == SERVICE_CONTROL_STOP ? "stop: asked by the service control manager"
                                               : "stop: the system shuts down",
               0);
    case SERVICE_CONTROL_PARAMCHANGE:
      SetEvent(g_service.reload);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  // Comes before any Report, which needs this handle; without it no state can be reported at all.
  g_service.status = RegisterServiceCtrlHandlerExW(g_service.name.c_str(), OnControl, nullptr);
  if (g_service.status == nullptr) return;
  Report(SERVICE_START_PENDING, NO_ERROR, 0);
  // A configuration that cannot be used keeps the service from starting.
  AgentConfig config;
  std::string text, error;
  // Only a check: RunAgent is given the path, not config. A refusal is put in the event log and
  // reported as specific code 2 before the service counts as running.
  if (!ReadAgentConfig(g_service.configPath, &config, &text, &error)) {
    ReportProblem(error);
    ReportStopped(2);
    return;
  }
  // Auto-reset and unset at first: several parameter changes before the next wait count as one.
  g_service.reload = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Must precede SERVICE_RUNNING, which lets a stop arrive; without the hook the process would end
  // with no SERVICE_STOPPED reported.
  SetBeforeEnd(ReportStopped);
  Report(SERVICE_RUNNING, NO_ERROR, 0);
  AgentOptions options;
  options.configPath = g_service.configPath;
  options.echo = false;
  options.reload = g_service.reload;
  AgentEnd end = RunAgent(options);
  if (!end.reason.empty()) ReportProblem(end.reason);
  // From here this function reports the stop itself, and a later EndAgent does not report it
  // again.
  SetBeforeEnd(nullptr);
  ReportStopped(static_cast<unsigned>(end.exitCode));
}

}  // namespace

// A name that passes can stand unquoted in the command line that InstallAgentService builds.
bool IsServiceName(const std::string& name) {
  if (name.empty() || name.size() > kMostNameLength) return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) {
      return false;
    }
  }
  return true;
}

bool RunAgentService(const std::string& name, const std::string& configPath, std::string* error) {
  g_service.name = Wide(name);
  g_service.configPath = configPath;
  SERVICE_TABLE_ENTRYW table[] = {{&g_service.name[0], ServiceMain}, {nullptr, nullptr}};
  // Blocks this thread as the dispatcher until the service has stopped; the null entry marks the
  // end of the table.
  if (!StartServiceCtrlDispatcherW(table)) {
    DWORD code = GetLastError();
    *error = code == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
                 ? "not started by the service control manager: 'agent --service' is the command line of the "
                   "installed service; run 'agent --config FILE' in the foreground"
                 : "cannot answer the service control manager: " + SystemErrorText(code);
    return false;
  }
  return true;
}

bool InstallAgentService(const std::string& name, const std::string& configPath, std::string* error) {
  char program[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  // Both paths are quoted, as either may hold spaces at which the command line would be split.
  std::string commandLine = "\"" + std::string(program, length) + "\" agent --config \"" + configPath +
                            "\" --service " + name;
  CServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager.IsValid()) {
    *error = "cannot reach the service control manager: " + SystemErrorText(GetLastError());
    return false;
  }
  // The manager refuses a display name already in use, so a service named "east" shows as
  // "VELDRASK collection agent (east)".
  std::wstring display = Wide(std::string(kDisplayName) + (name == kDefaultServiceName ? "" : " (" + name + ")"));
  // No account is given, so the service runs as LocalSystem.
  CServiceHandle service(CreateServiceW(manager.Get(), Wide(name).c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                                        SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                        Wide(commandLine).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service.IsValid()) {
    DWORD code = GetLastError();
    *error = code == ERROR_SERVICE_EXISTS ? "the service " + name + " is installed already"
                                          : "cannot install the service " + name + ": " + SystemErrorText(code);
    return false;
  }
  SERVICE_DESCRIPTIONW description = {const_cast<wchar_t*>(kDescription)};
  // The result is not looked at: the service is installed with or without its description.
  ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, &description);
  return true;
}

bool UninstallAgentService(const std::string& name, std::string* error) {
  CServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager.IsValid()) {
    *error = "cannot reach the service control manager: " + SystemErrorText(GetLastError());
    return false;
  }
  CServiceHandle service(OpenServiceW(manager.Get(), Wide(name).c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service.IsValid()) {
    DWORD code = GetLastError();
    *error = code == ERROR_SERVICE_DOES_NOT_EXIST ? "the service " + name + " is not installed"
                                                  : "cannot open the service " + name + ": " + SystemErrorText(code);
    return false;
  }
  SERVICE_STATUS status = {};
  // Stopped before it is removed, because a running service would only be marked for deletion and
  // its name would stay taken.
  if (QueryServiceStatus(service.Get(), &status) && status.dwCurrentState != SERVICE_STOPPED) {
    ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
    // Asked every 100 ms for up to 30 s. A query that fails ends the wait early, and the last
    // status read decides.
    for (DWORD waited = 0; waited < kStopWaitMs && QueryServiceStatus(service.Get(), &status) &&
                           status.dwCurrentState != SERVICE_STOPPED;
         waited += 100) {
      Sleep(100);
    }
    if (status.dwCurrentState != SERVICE_STOPPED) {
      *error = "the service " + name + " did not stop within " + std::to_string(kStopWaitMs / 1000) + " s";
      return false;
    }
  }
  if (!DeleteService(service.Get())) {
    *error = "cannot remove the service " + name + ": " + SystemErrorText(GetLastError());
    return false;
  }
  return true;
}
