// veldrask-host: loads VELDRASK.dll, answers what reaches its parent entry (log lines, progress
// reports, the core module's SMBIOS and WMI services) and carries out one subcommand.
#include "host/cli/Commands.h"
#include "host/output/ConsoleOutput.h"

int main(int argc, char** argv) { return RunHost(argc, argv); }
