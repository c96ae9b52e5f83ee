/*
 * Turns the command line into one subcommand call and returns its result as the exit code. A
 * worker is split off before any parsing; otherwise ParseCommandLine decides between help, refusal
 * and a run, and the interrupt handler is installed just for a run. The command is then looked up
 * by name in a table of functions. The two functions at the end copy parsed options into the
 * structures for the runtime and for a worker.
 */
#include "host/cli/Commands.h"

#include <string.h>

#include <new>

#include "host/cli/Interruption.h"
#include "host/output/ConsoleOutput.h"
#include "host/output/SystemText.h"

namespace {

struct Subcommand {
  const char* name;
  int (*run)(const HostOptions&);
};

// A command name that the parser lets through needs a row here, or RunHost falls out of its loop
// into the "unknown subcommand" failure.
const Subcommand kRunners[] = {
    {"collect", RunCollect}, {"check", RunCheck},   {"children", RunChildren}, {"find", RunFind},
    {"version", RunVersion}, {"status", RunStatus}, {"dump", RunDump},       {"list", RunList},
    {"diff", RunDiff},       {"agent", RunAgentCommand}, {"service", RunServiceCommand}
};

}  // namespace

int RunHost(int argc, const char* const* argv) {
  // A worker process starts on its parent's word alone, as quickly as it can.
  if (argc >= 2 && strcmp(argv[1], "worker") == 0) return RunWorkerCommand(argc, argv);
  HostOptions options;
  std::string message;
  switch (ParseCommandLine(argc, argv, &options, &message)) {
    case CommandLineOutcome::kHelp:
      if (!StdOut().Write(message)) return Fail("cannot write standard output: " + SystemErrorText(StdOut().LastError()));
      return kExitSuccess;
    case CommandLineOutcome::kRefused:
      return Refuse(message);
    case CommandLineOutcome::kRun:
      break;
  }
  InstallInterruptHandler();
  for (const Subcommand& sub : kRunners) {
    if (options.command != sub.name) continue;
    try {
      return sub.run(options);
    } catch (const std::bad_alloc&) {
      // What was being written is dropped on the way here: no partial output file is left.
      return Fail("out of memory: the result is larger than this program can hold");
    }
  }
  return Fail("unknown subcommand '" + options.command + "'");
}

RuntimeSettings SettingsOf(const HostOptions& options) {
  RuntimeSettings settings;
  settings.modulePath = options.modulePath;
  settings.wmiTimeoutSeconds = options.wmiTimeoutSeconds;
  return settings;
}

WorkerRequest WorkerRequestOf(const HostOptions& options) {
  WorkerRequest request;
  // The command name alone decides this: "check" gives true, "collect" and the others false.
  request.newStyle = options.command == "check";
  request.mask = options.categoryMask;
  request.classId = options.classId;
  request.subCommand = options.checkStatus;
  request.modulePath = options.modulePath;
  request.wmiTimeoutSeconds = options.wmiTimeoutSeconds;
  return request;
}
