/*
 * Carries out the agent and service subcommands. The agent runs either under the service manager,
 * when a service name is given, or in the console until RunAgent returns; the service command
 * installs or removes that service. Configuration paths are made absolute before they are handed
 * on.
 */
#include "host/cli/Commands.h"

#include "host/agent/Agent.h"
#include "host/agent/AgentConfig.h"
#include "host/agent/AgentService.h"
#include "host/agent/AgentStop.h"
#include "host/output/ConsoleOutput.h"
#include "veldrask/win32/WinApi.h"

namespace {

// path as a full path: the service is started in another folder than the one installing it.
std::string FullPath(const std::string& path) {
  // The call returns 0 on failure, and the size it needs when the buffer is too small; in both
  // cases path is used as it was given.
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  return length == 0 || length >= MAX_PATH ? path : std::string(full, length);
}

}  // namespace

int RunAgentCommand(const HostOptions& options) {
  std::string config = FullPath(options.configPath);
  std::string error;
  if (!options.serviceName.empty()) {
    return RunAgentService(options.serviceName, config, &error) ? kExitSuccess : Fail(error);
  }
  // Installed before RunAgent, so that an interrupt during its start is already handled.
  InstallAgentInterruptHandler();
  AgentOptions agent;
  agent.configPath = config;
  agent.runs = options.agentRuns;
  agent.echo = !options.quiet;
  AgentEnd end = RunAgent(agent);
  if (!end.reason.empty()) StdErr().Write("veldrask-host: " + end.reason + "\n");
  return end.exitCode;
}

int RunServiceCommand(const HostOptions& options) {
  std::string error;
  // Handled before the configuration is read, so a service can be removed even when its file is
  // gone or broken.
  if (options.operand == "uninstall") {
    if (!UninstallAgentService(options.serviceName, &error)) return Fail(error);
    return WriteText("removed the service " + options.serviceName + "\n", &error) ? kExitSuccess : Fail(error);
  }
  std::string config = FullPath(options.configPath);
  // Read only to check it: a configuration that cannot be used is refused before a service is
  // installed on it, and the values are then dropped.
  AgentConfig read;
  std::string text;
  if (!ReadAgentConfig(config, &read, &text, &error)) return Refuse(error);
  if (!InstallAgentService(options.serviceName, config, &error)) return Fail(error);
  return WriteText("installed the service " + options.serviceName + " on " + config +
                       "; it starts with the system, or now with: sc start " + options.serviceName + "\n",
                   &error)
             ? kExitSuccess
             : Fail(error);
}
