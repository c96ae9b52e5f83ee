// The subcommands of veldrask-host. Each returns the program's exit code: 0 on success, 1 when
// the work failed (with a one-line reason on standard error).
#pragma once

#include <string>
#include <vector>

#include "host/cli/HostOptions.h"
#include "host/output/ResultView.h"
#include "host/services/HostRuntime.h"

struct EntryRow;

// The whole program: parses the command line and runs the subcommand; returns the exit code
// (2 for a refused command line, said in one line on standard error).
int RunHost(int argc, const char* const* argv);

int RunCollect(const HostOptions& options);
int RunCheck(const HostOptions& options);
int RunChildren(const HostOptions& options);
int RunFind(const HostOptions& options);
int RunVersion(const HostOptions& options);
int RunStatus(const HostOptions& options);
int RunDump(const HostOptions& options);

// What the module runtime of a subcommand is told by its options.
RuntimeSettings SettingsOf(const HostOptions& options);

// Writes "veldrask-host: reason" on standard error and returns 1.
int Fail(const std::string& reason);
// Writes a result in the chosen form to the chosen place; rows (null: none) is the per-entry
// table, printed when options.stats is set. False with a one-line reason in *error.
bool WriteResult(const ResultView& view, const std::vector<EntryRow>* rows, const HostOptions& options,
                 std::string* error);
