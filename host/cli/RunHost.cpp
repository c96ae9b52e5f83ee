#include "host/cli/Commands.h"

#include "host/output/ConsoleOutput.h"
#include "host/services/LogWriter.h"

namespace {

struct Subcommand {
  const char* name;
  int (*run)(const HostOptions&);
};

const Subcommand kRunners[] = {
    {"collect", RunCollect}, {"check", RunCheck},   {"children", RunChildren}, {"find", RunFind},
    {"version", RunVersion}, {"status", RunStatus}, {"dump", RunDump},
};

}  // namespace

int RunHost(int argc, const char* const* argv) {
  HostOptions options;
  std::string message;
  switch (ParseCommandLine(argc, argv, &options, &message)) {
    case CommandLineOutcome::kHelp:
      StdOut().Write(message);
      return 0;
    case CommandLineOutcome::kRefused:
      StdErr().Write("veldrask-host: " + message + "\n");
      return 2;
    case CommandLineOutcome::kRun:
      break;
  }
  for (const Subcommand& sub : kRunners) {
    if (options.command == sub.name) return sub.run(options);
  }
  return Fail("unknown subcommand '" + options.command + "'");
}

RuntimeSettings SettingsOf(const HostOptions& options) {
  RuntimeSettings settings;
  settings.modulePath = options.modulePath;
  settings.logPath = options.logPath.empty() ? DefaultLogPath(options.outputPath) : options.logPath;
  settings.quiet = options.quiet;
  settings.verbose = options.verbose;
  settings.wmiTimeoutSeconds = options.wmiTimeoutSeconds;
  return settings;
}
