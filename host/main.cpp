// veldrask-host: loads VELDRASK.dll, answers what reaches its parent entry (log lines, progress
// reports, the core module's SMBIOS and WMI services) and carries out one subcommand.
#include "host/Commands.h"
#include "host/ConsoleOutput.h"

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

int main(int argc, char** argv) {
  HostOptions options;
  std::string error;
  if (!ParseHostOptions(argc, argv, &options, &error)) {
    StdErr().Write("veldrask-host: " + error + "\n");
    return 2;
  }
  if (options.help) {
    StdOut().Write(UsageText(options.command));
    return 0;
  }
  for (const Subcommand& sub : kRunners) {
    if (options.command == sub.name) return sub.run(options);
  }
  return Fail("unknown subcommand '" + options.command + "'");
}
