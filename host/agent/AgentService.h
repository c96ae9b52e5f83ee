// The agent as a Windows service: installed with the command line that starts it (this program's
// "agent --config FILE --service NAME"), started by the Service Control Manager, which it
// answers through StartServiceCtrlDispatcherW. Stop and shutdown end it as an interruption ends
// a collection (AgentStop.h), well within the 10 s the manager waits; its SERVICE_STOPPED
// carries an exit code that says why: 0 when it was told to stop, ERROR_SERVICE_SPECIFIC_ERROR
// with 2 for a configuration file it refused, 1 when it could not start. paramchange makes it
// read its configuration file again at once.
#pragma once

#include <string>

// The name a service is installed under when none is given.
extern const char kDefaultServiceName[];

// True for a service name of 1 to 64 letters, digits, '_' and '-'.
bool IsServiceName(const std::string& name);
// Runs the agent as the service name for the Service Control Manager; returns once it stopped.
// False with a one-line reason when this process was not started by the manager.
bool RunAgentService(const std::string& name, const std::string& configPath, std::string* error);
// Installs the service name, started with the system, that runs the agent on configPath (a full
// path). False with a one-line reason.
bool InstallAgentService(const std::string& name, const std::string& configPath, std::string* error);
// Stops the service name if it runs (waiting until it stopped) and removes it. False with a
// one-line reason.
bool UninstallAgentService(const std::string& name, std::string* error);
